#include "shared_trust.hpp"

namespace {

struct SharedTrust {
  GTlsDatabase parent;
  GTlsDatabase *trust;
};

struct SharedTrustClass {
  GTlsDatabaseClass parent_class;
};

GType shared_trust_get_type();
G_DEFINE_TYPE(SharedTrust, shared_trust, G_TYPE_TLS_DATABASE)

GTlsDatabase *trust_of(GTlsDatabase *self) {
  return G_TYPE_CHECK_INSTANCE_CAST(self, shared_trust_get_type(), SharedTrust)->trust;
}

GTlsCertificateFlags verify_chain(GTlsDatabase *self, GTlsCertificate *chain, const gchar *purpose,
                                  GSocketConnectable *identity, GTlsInteraction *interaction,
                                  GTlsDatabaseVerifyFlags flags, GCancellable *cancellable,
                                  GError **error) {
  return g_tls_database_verify_chain(trust_of(self), chain, purpose, identity, interaction, flags,
                                     cancellable, error);
}

gchar *create_certificate_handle(GTlsDatabase *self, GTlsCertificate *certificate) {
  return g_tls_database_create_certificate_handle(trust_of(self), certificate);
}

GTlsCertificate *lookup_certificate_for_handle(GTlsDatabase *self, const gchar *handle,
                                               GTlsInteraction *interaction,
                                               GTlsDatabaseLookupFlags flags,
                                               GCancellable *cancellable, GError **error) {
  return g_tls_database_lookup_certificate_for_handle(trust_of(self), handle, interaction, flags,
                                                      cancellable, error);
}

GTlsCertificate *lookup_certificate_issuer(GTlsDatabase *self, GTlsCertificate *certificate,
                                           GTlsInteraction *interaction,
                                           GTlsDatabaseLookupFlags flags, GCancellable *cancellable,
                                           GError **error) {
  return g_tls_database_lookup_certificate_issuer(trust_of(self), certificate, interaction, flags,
                                                  cancellable, error);
}

GList *lookup_certificates_issued_by(GTlsDatabase *self, GByteArray *issuer_raw_dn,
                                     GTlsInteraction *interaction, GTlsDatabaseLookupFlags flags,
                                     GCancellable *cancellable, GError **error) {
  return g_tls_database_lookup_certificates_issued_by(trust_of(self), issuer_raw_dn, interaction,
                                                      flags, cancellable, error);
}

void shared_trust_finalize(GObject *object) {
  g_clear_object(&G_TYPE_CHECK_INSTANCE_CAST(object, shared_trust_get_type(), SharedTrust)->trust);
  G_OBJECT_CLASS(shared_trust_parent_class)->finalize(object);
}

void shared_trust_class_init(SharedTrustClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = shared_trust_finalize;
  GTlsDatabaseClass *database = G_TLS_DATABASE_CLASS(klass);
  // The asynchronous forms are GTlsDatabase's own: these on a worker thread.
  database->verify_chain = verify_chain;
  database->create_certificate_handle = create_certificate_handle;
  database->lookup_certificate_for_handle = lookup_certificate_for_handle;
  database->lookup_certificate_issuer = lookup_certificate_issuer;
  database->lookup_certificates_issued_by = lookup_certificates_issued_by;
}

void shared_trust_init(SharedTrust *self) {
  self->trust = nullptr;
}

} // namespace

namespace shell::http {

GTlsDatabase *shared_trust_database_new(GTlsDatabase *trust) {
  auto *self = static_cast<SharedTrust *>(g_object_new(shared_trust_get_type(), nullptr));
  self->trust = G_TLS_DATABASE(g_object_ref(trust));
  return G_TLS_DATABASE(self);
}

GTlsDatabase *shared_system_trust_new() {
  GTlsDatabase *system = g_tls_backend_get_default_database(g_tls_backend_get_default());
  if (!system)
    return nullptr;
  GTlsDatabase *shared = shared_trust_database_new(system);
  g_object_unref(system);
  return shared;
}

} // namespace shell::http

/*
 * Defines a GTlsDatabase subclass whose verify and lookup overrides forward to the TLS backend's
 * default database. That database is fetched once, under a mutex, on first use. The asked flag
 * makes the fetch happen only once even when it returns null; in that case verification fails with
 * a generic error and the lookups return null. class_init installs the forwarders, the instance
 * init prepares the lock, and finalize drops the fetched reference. shared_system_trust_new makes
 * an instance, and warm_up_in_background can trigger the first fetch on a thread that holds its
 * own reference.
 */
#include "shared_trust.hpp"

#include "glib_owned.hpp"

namespace {

struct SharedTrust {
  GTlsDatabase parent;
  GMutex lock;
  GTlsDatabase *trust; // the system's, once asked for
  // Set together with trust under the lock, so the backend is asked once. A null answer is cached
  // rather than retried.
  bool asked;
};

struct SharedTrustClass {
  GTlsDatabaseClass parent_class;
};

GType shared_trust_get_type();
// G_DEFINE_TYPE generates shared_trust_get_type and shared_trust_parent_class, and it requires the
// shared_trust_init and shared_trust_class_init defined below.
G_DEFINE_TYPE(SharedTrust, shared_trust, G_TYPE_TLS_DATABASE)

SharedTrust *shared_of(gpointer self) {
  return G_TYPE_CHECK_INSTANCE_CAST(self, shared_trust_get_type(), SharedTrust);
}

// The system database (null when the backend has none, which then trusts no
// chain). Called from the main thread, TLS handshake threads and the warm-up.
GTlsDatabase *trust_of(GTlsDatabase *database) {
  SharedTrust *self = shared_of(database);
  g_mutex_lock(&self->lock);
  // Threads that ask for the first time at once wait here while one of them fetches the default
  // database. Later calls only read the cached answer.
  if (!self->asked) {
    self->trust = g_tls_backend_get_default_database(g_tls_backend_get_default());
    self->asked = true;
  }
  g_mutex_unlock(&self->lock);
  return self->trust;
}

GTlsCertificateFlags verify_chain(GTlsDatabase *self, GTlsCertificate *chain, const gchar *purpose,
                                  GSocketConnectable *identity, GTlsInteraction *interaction,
                                  GTlsDatabaseVerifyFlags flags, GCancellable *cancellable,
                                  GError **error) {
  GTlsDatabase *trust = trust_of(self);
  // With no system database, no chain is trusted: the error is set and the generic-error flag is
  // returned.
  if (!trust) {
    g_set_error_literal(error, G_TLS_ERROR, G_TLS_ERROR_MISC, "no system trust store");
    return G_TLS_CERTIFICATE_GENERIC_ERROR;
  }
  // The purpose, identity, flags and cancellable are passed through unchanged, so the result is
  // exactly the system database's verdict.
  return g_tls_database_verify_chain(trust, chain, purpose, identity, interaction, flags,
                                     cancellable, error);
}

gchar *create_certificate_handle(GTlsDatabase *self, GTlsCertificate *certificate) {
  GTlsDatabase *trust = trust_of(self);
  // Null when there is no system database, the same as for each lookup below.
  return trust ? g_tls_database_create_certificate_handle(trust, certificate) : nullptr;
}

GTlsCertificate *lookup_certificate_for_handle(GTlsDatabase *self, const gchar *handle,
                                               GTlsInteraction *interaction,
                                               GTlsDatabaseLookupFlags flags,
                                               GCancellable *cancellable, GError **error) {
  GTlsDatabase *trust = trust_of(self);
  return trust ? g_tls_database_lookup_certificate_for_handle(trust, handle, interaction, flags,
                                                              cancellable, error)
               : nullptr;
}

GTlsCertificate *lookup_certificate_issuer(GTlsDatabase *self, GTlsCertificate *certificate,
                                           GTlsInteraction *interaction,
                                           GTlsDatabaseLookupFlags flags, GCancellable *cancellable,
                                           GError **error) {
  GTlsDatabase *trust = trust_of(self);
  return trust ? g_tls_database_lookup_certificate_issuer(trust, certificate, interaction, flags,
                                                          cancellable, error)
               : nullptr;
}

GList *lookup_certificates_issued_by(GTlsDatabase *self, GByteArray *issuer_raw_dn,
                                     GTlsInteraction *interaction, GTlsDatabaseLookupFlags flags,
                                     GCancellable *cancellable, GError **error) {
  GTlsDatabase *trust = trust_of(self);
  return trust ? g_tls_database_lookup_certificates_issued_by(trust, issuer_raw_dn, interaction,
                                                              flags, cancellable, error)
               : nullptr;
}

void shared_trust_finalize(GObject *object) {
  SharedTrust *self = shared_of(object);
  // g_clear_object accepts a null trust, which happens when the backend had none or no question
  // was ever asked.
  g_clear_object(&self->trust);
  g_mutex_clear(&self->lock);
  // Chains up so that GTlsDatabase and GObject release their own parts.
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
  g_mutex_init(&self->lock);
  self->trust = nullptr;
  self->asked = false;
}

gpointer warm_up(gpointer shared) {
  // Takes over the reference that warm_up_in_background passed in, so the thread drops it when it
  // returns.
  const auto database = shell::adopt(G_TLS_DATABASE(shared));
  (void)trust_of(database.get());
  return nullptr;
}

} // namespace

namespace shell::http {

GTlsDatabase *shared_system_trust_new() {
  // The caller owns the returned reference. Nothing is loaded until the first question or the
  // warm-up.
  return G_TLS_DATABASE(g_object_new(shared_trust_get_type(), nullptr));
}

void warm_up_in_background(GTlsDatabase *shared) {
  // The thread owns a reference of its own while it runs.
  auto reference = retain(shared);
  // The thread's reference is released to it only when the thread starts. If g_thread_try_new
  // fails, `reference` still holds it and drops it here, and the first real question does the
  // loading instead.
  if (GThread *thread = g_thread_try_new("tls-warm-up", warm_up, reference.get(), nullptr)) {
    (void)reference.release();
    // Drops only this side's handle on the thread; the thread keeps running on its own.
    g_thread_unref(thread);
  }
}

} // namespace shell::http

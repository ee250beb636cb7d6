#pragma once

// A TLS database that hands every question to another one, the system's by
// default. glib-networking's GnuTLS backend (2.74) gives each connection made
// with its own database a fresh parse of the whole system trust store (about
// 3.7 MiB a connection); with any other database a connection gets empty
// credentials and asks the database to verify the peer's chain, so all
// connections share the one parsed store. Verification is the other
// database's, unchanged.

#include <gio/gio.h>

namespace shell::http {

// A new reference to a database that delegates to `trust` (referenced).
[[nodiscard]] GTlsDatabase *shared_trust_database_new(GTlsDatabase *trust);

// The system's default database behind a shared one, or null when the TLS
// backend has no database.
[[nodiscard]] GTlsDatabase *shared_system_trust_new();

} // namespace shell::http

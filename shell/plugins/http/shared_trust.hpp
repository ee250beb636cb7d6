#pragma once

// A TLS database that hands every question to the system's default one.
// glib-networking's GnuTLS backend (2.74) gives each connection made with its
// own database a fresh parse of the whole system trust store (about 3.7 MiB a
// connection); with any other database a connection gets empty credentials
// and asks the database to verify the peer's chain, so all connections share
// the one parsed store. Verification is the system database's, unchanged.

#include <gio/gio.h>

namespace shell::http {

// A new reference. The TLS backend and the system store are loaded at the
// first question, or earlier on a thread of their own by warm_up_in_background.
[[nodiscard]] GTlsDatabase *shared_system_trust_new();

// Loads the TLS backend and parses the system store on a thread, so that the
// first handshake does not wait for them on the main thread. Without a thread
// the first question loads them instead.
void warm_up_in_background(GTlsDatabase *shared);

} // namespace shell::http

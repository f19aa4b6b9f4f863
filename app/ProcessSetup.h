#pragma once

namespace app {

// Process-wide settings made once at start, before any thread. No session of ours trusts
// the system's certificate authorities (the verifying modes check the server against SslCa
// alone), yet the client library has OpenSSL read the whole system bundle on every TLS
// connect, some fifty milliseconds before the statement can go out: it is pointed at an
// empty one.
void leaveSystemCertificatesUnread();

// Before the texts of --help, --version, --report or a command-line error: on Windows the
// window program writes them to the console it was started from, and the report's line
// ends stay as written (LF). Nothing to do on Linux.
void setUpTextOutput();

} // namespace app

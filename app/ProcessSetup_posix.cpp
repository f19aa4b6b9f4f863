/*
 * POSIX setup: the certificate file becomes /dev/null, and text output needs nothing.
 */
#include "ProcessSetup.h"

#include <cstdlib>

namespace app {

void leaveSystemCertificatesUnread()
{
    ::setenv("SSL_CERT_FILE", "/dev/null", 1);
}

void setUpTextOutput() {}

} // namespace app

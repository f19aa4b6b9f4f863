/* Prints the client library's version and which auth plugins it has built in. */
#include <stdio.h>

#include <mysql.h>

/* From mysql/client_plugin.h, which Connector/C 3.3 installs without the headers it needs. */
#ifndef MYSQL_CLIENT_AUTHENTICATION_PLUGIN
#define MYSQL_CLIENT_AUTHENTICATION_PLUGIN 2
#endif

int main(void)
{
    static const char *const plugins[] = {
        "mysql_native_password", "caching_sha2_password", "client_ed25519",
        "sha256_password", "dialog", "mysql_clear_password", "auth_gssapi_client",
    };
    MYSQL *mysql = mysql_init(NULL);
    printf("mariadb=%s\n", mysql_get_client_info());
    for (size_t i = 0; i < sizeof plugins / sizeof plugins[0]; i++) {
        /* A plugin that is not built in would be looked for as a DLL, and not found. */
        struct st_mysql_client_plugin *p =
            mysql_client_find_plugin(mysql, plugins[i], MYSQL_CLIENT_AUTHENTICATION_PLUGIN);
        printf("plugin %s=%s\n", plugins[i], p ? "built-in" : "missing");
    }
    mysql_close(mysql);
    return 0;
}

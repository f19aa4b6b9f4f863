#include "CommandLine.h"

#include "StockExport.h"

#include <string_view>

namespace app {

namespace {

constexpr std::string_view kConfigOption = "--config";
constexpr std::string_view kOutputOption = "--output";

} // namespace

CommandLine CommandLine::parse(int argc, const char* const* argv)
{
    CommandLine result;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            result.help = true;
        } else if (arg == "--version") {
            result.version = true;
        } else if (arg == "--report") {
            result.report = true;
        } else if (arg == kConfigOption || arg.starts_with("--config=")) {
            std::string_view file;
            if (arg == kConfigOption) {
                if (i + 1 >= argc)
                    throw CommandLineError("a opção --config precisa do nome de um arquivo");
                file = argv[++i];
            } else {
                file = arg.substr(kConfigOption.size() + 1);
            }
            if (file.empty())
                throw CommandLineError("a opção --config precisa do nome de um arquivo");
            if (result.configFile)
                throw CommandLineError("a opção --config foi dada mais de uma vez");
            result.configFile = std::string(file);
        } else if (arg == kOutputOption || arg.starts_with("--output=")) {
            std::string_view file;
            if (arg == kOutputOption) {
                if (i + 1 >= argc)
                    throw CommandLineError("a opção --output precisa do nome de um arquivo");
                file = argv[++i];
            } else {
                file = arg.substr(kOutputOption.size() + 1);
            }
            if (file.empty())
                throw CommandLineError("a opção --output precisa do nome de um arquivo");
            if (result.outputFile)
                throw CommandLineError("a opção --output foi dada mais de uma vez");
            if (!exportFormatFor(file))
                throw CommandLineError("o arquivo de --output deve terminar em .csv ou .xlsx: " +
                                       std::string(file));
            result.outputFile = std::string(file);
        } else if (arg.starts_with("-")) {
            throw CommandLineError("opção desconhecida: " + std::string(arg));
        } else {
            throw CommandLineError("argumento inesperado: " + std::string(arg));
        }
    }
    if (result.outputFile && !result.report && !result.help && !result.version)
        throw CommandLineError("a opção --output só vale com --report");
    return result;
}

std::string usageText()
{
    return "Uso: verificar-estoque [--config ARQUIVO] [--report [--output ARQUIVO]]\n"
           "\n"
           "Mostra o estoque da loja central e da filial (Voradive), com os totais a preço de\n"
           "custo e de venda. Sem opções, abre a janela; o botão \"Atualizar\" lê os dois bancos.\n"
           "\n"
           "Opções:\n"
           "  --report          não abre a janela: faz uma atualização, como o botão "
           "\"Atualizar\",\n"
           "                    e escreve na saída padrão os dois totais e uma linha por produto,\n"
           "                    com os campos separados por \";\" (UTF-8)\n"
           "  --output ARQUIVO  com --report: grava o relatório neste arquivo em vez da saída\n"
           "                    padrão, como CSV (.csv) ou planilha do Excel (.xlsx)\n"
           "  --config ARQUIVO  lê os servidores e as senhas deste arquivo de configuração\n"
           "  --version         mostra a versão e sai\n"
           "  -h, --help        mostra esta ajuda e sai\n"
           "\n"
           "Sem --config, o arquivo de configuração é o de $VERIFICAR_ESTOQUE_CONFIG ou, na\n"
           "falta dela, ~/.config/verificar-estoque/verificar-estoque.ini.\n"
           "\n"
           "Os números seguem as configurações regionais (LANG=pt_BR.UTF-8 dá 1.234,50).\n"
           "\n"
           "Código de saída do --report: 0 quando a atualização terminou (o aviso \"Não posso\n"
           "conectar em Voradive\" vai para a saída de erro); 1 quando ela falhou (a mensagem\n"
           "de erro vai para a saída de erro e nada para a saída padrão); 2 para uma opção\n"
           "inválida ou um arquivo de configuração que falta ou tem um valor inválido.\n";
}

std::string versionText()
{
    return "verificar-estoque " VE_VERSION "\n";
}

} // namespace app

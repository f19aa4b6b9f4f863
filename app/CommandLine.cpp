/*
 * Parses the command line into a CommandLine with plain string code and supplies the --help and
 * --version texts. Each argument is matched in turn: help, version and report flags, then the two
 * file options through fileOption, which may consume the following argument. Anything else throws
 * CommandLineError with a Portuguese message naming the argument. After the loop, one rule across
 * options is checked: --output is refused unless --report, --help or --version is present.
 */
#include "CommandLine.h"

#include "StockExport.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace app {

namespace {

constexpr std::string_view kConfigOption = "--config";
constexpr std::string_view kOutputOption = "--output";

// `option` given as "--option FILE" or "--option=FILE", at most once; the file it names.
// Returns nothing when argv[i] is not that option.
std::optional<std::string> fileOption(std::string_view option, int argc, const char* const* argv,
                                      int& i, const std::optional<std::string>& given)
{
    const std::string_view arg = argv[i];
    std::string_view file;
    // The separate form takes the next argument as the file; advancing `i` here makes the parse
    // loop skip it.
    if (arg == option) {
        // "--config" as the last argument has no file to take.
        if (i + 1 >= argc)
            throw CommandLineError("a opção " + std::string(option) +
                                   " precisa do nome de um arquivo");
        file = argv[++i];
    } else if (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=') {
        file = arg.substr(option.size() + 1);
    } else {
        return std::nullopt;
    }
    // Catches both "--config=" and an empty next argument such as "--config ''".
    if (file.empty())
        throw CommandLineError("a opção " + std::string(option) + " precisa do nome de um arquivo");
    // A missing file name is reported before a repeat, since the name is checked first.
    if (given)
        throw CommandLineError("a opção " + std::string(option) + " foi dada mais de uma vez");
    return std::string(file);
}

} // namespace

// The flags may be repeated without error; only the file options refuse a second use.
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
        } else if (auto config = fileOption(kConfigOption, argc, argv, i, result.configFile)) {
            result.configFile = std::move(config);
        } else if (auto output = fileOption(kOutputOption, argc, argv, i, result.outputFile)) {
            // The file name must give exportFormatFor a format, so the report's format is known
            // while parsing, before anything is read.
            if (!exportFormatFor(*output))
                throw CommandLineError("o arquivo de --output deve terminar em .csv ou .xlsx: " +
                                       *output);
            result.outputFile = std::move(output);
        } else if (arg.starts_with("-")) {
            throw CommandLineError("opção desconhecida: " + std::string(arg));
        } else {
            throw CommandLineError("argumento inesperado: " + std::string(arg));
        }
    }
    // --output with only --help or --version is let through; on its own it is refused.
    if (result.outputFile && !result.report && !result.help && !result.version)
        throw CommandLineError("a opção --output só vale com --report");
    return result;
}

std::string usageText()
{
    // The text describes the window's keys, the file locations and the exit codes 0, 1 and 2; it
    // must be kept in step with the code that does those things.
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
           "falta dela, ~/.config/verificar-estoque/verificar-estoque.ini (no Windows,\n"
           "%APPDATA%\\verificar-estoque\\verificar-estoque.ini). Ele é lido a cada\n"
           "\"Atualizar\" (e pelo --report), antes de qualquer loja ser acessada.\n"
           "\n"
           "Os números seguem as configurações regionais (LANG=pt_BR.UTF-8 dá 1.234,50).\n"
           "\n"
           "Na janela:\n"
           "  Atualizar         lê os dois bancos; durante a leitura, Esc ou \"Cancelar\" a\n"
           "                    interrompem e nada muda na janela\n"
           "  Ctrl+F            vai para a caixa de procura, que mostra só os produtos cujo\n"
           "                    código ou descrição contém o texto (sem diferença de\n"
           "                    maiúsculas nem de acentos); Esc limpa a caixa e, com ela\n"
           "                    vazia, interrompe a atualização\n"
           "  título da coluna  um clique ordena por ela, outro inverte a ordem, o terceiro\n"
           "                    volta à ordem da atualização\n"
           "  Ctrl+C            copia as linhas selecionadas, com os títulos, separadas por\n"
           "                    tabulação, para colar numa planilha\n"
           "  Exportar…         grava os produtos mostrados, na ordem da grade, em .xlsx\n"
           "                    ou .csv\n"
           "  Imprimir…         visualiza e imprime os produtos mostrados (A4, paisagem)\n"
           "  Ctrl+Delete       tira da grade o produto sob o cursor, depois de perguntar;\n"
           "                    os bancos e os totais não mudam\n"
           "\n"
           "Cores da grade: ESTOQUE (central + filial) em amarelo, TOT.PREÇO VENDA em verde\n"
           "claro e TOT.PREÇO CUSTO em salmão. TOTAL VALOR DE CUSTO e TOTAL VALOR DE VENDA\n"
           "somam só as linhas com valor positivo: um estoque negativo ou zero, ou um\n"
           "produto sem preço, não entra no total. Com um filtro, o contador ao lado da\n"
           "caixa mostra também os totais dos produtos mostrados. Quando a filial não pode\n"
           "ser lida, a janela avisa \"Filial indisponível: valores só da loja central\" até\n"
           "a próxima atualização que a leia.\n"
           "\n"
           "O tamanho da janela, as larguras e a ordem das colunas e a ordenação ficam em\n"
           "~/.config/verificar-estoque/estado-da-janela.ini (no Windows, na mesma pasta\n"
           "%APPDATA%\\verificar-estoque), nunca no arquivo de configuração.\n"
           "\n"
           "Código de saída do --report: 0 quando a atualização terminou (o aviso \"Não posso\n"
           "conectar em Voradive\" vai para a saída de erro); 1 quando ela falhou (a mensagem\n"
           "de erro vai para a saída de erro e nada para a saída padrão); 2 para uma opção\n"
           "inválida ou um arquivo de configuração que falta ou tem um valor inválido.\n";
}

std::string versionText()
{
    // VE_VERSION has to expand to a string literal, since it is joined here by literal
    // concatenation.
    return "verificar-estoque " VE_VERSION "\n";
}

} // namespace app

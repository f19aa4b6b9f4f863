// The report of the built program against the two test servers.
#include "ReportTest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using reporttest::ProgramResult;
using reporttest::runProgram;
using reporttest::TempDir;
using testsupport::Store;

namespace {

const char* const kWarning = "Não posso conectar em Voradive\n";

const char* const kHeader =
    "CÓDIGO;DESCRIÇÃO;UND;CUSTO;PREÇO;ESTOQUE;CENTRAL;FILIAL;TOT.PREÇO VENDA;TOT.PREÇO CUSTO\n";

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(ReportTest, WholeReportUnderBrazilianSettings)
{
    const ProgramResult result = report(testsupport::settingsPath());

    const std::string expected =
        std::string("TOTAL VALOR DE CUSTO;3.094,65\n"
                    "TOTAL VALOR DE VENDA;3.867,60\n"
                    "\n") +
        kHeader +
        "10;Água micelar 200 ml;FR;7,25;10,50;5;03;02;52,50;36,25\n"
        "11;\"Batom \"\"Paixão\"\"; vermelho\";UN;1.000,00;1.234,50;3;01;02;3.703,50;3.000,00\n"
        "12;\"Creme\nhidratante\";UN;8,10;15,90;4;04;;63,60;32,40\n"
        "13;\"Delineador\r\nlíquido\";UN;12,00;25,00;0;00;00;0,00;0,00\n"
        "15;Fixador extraforte com queratina, pantenol e óleo de argan para cabelos "
        "cacheado;CAIXA;1,00;2,00;4;02;02;8,00;4,00\n"
        "16;Gel modelador;KG;0,50;;4;04;00;0,00;2,00\n"
        "17;Hena;CX;;2,00;-3;-04;01;-6,00;0,00\n"
        "18;Ímã de unha;UN;4,00;8,00;5;00;05;40,00;20,00\n";
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_F(ReportTest, NumbersFollowTheRegionalSettings)
{
    struct Case {
        const char* lang;
        const char* totals;
        const char* row;
    };
    const Case cases[] = {
        {"pt_BR.UTF-8", "TOTAL VALOR DE CUSTO;3.094,65\nTOTAL VALOR DE VENDA;3.867,60\n",
         "\n11;\"Batom \"\"Paixão\"\"; "
         "vermelho\";UN;1.000,00;1.234,50;3;01;02;3.703,50;3.000,00\n"},
        {"en_US.UTF-8", "TOTAL VALOR DE CUSTO;3,094.65\nTOTAL VALOR DE VENDA;3,867.60\n",
         "\n11;\"Batom \"\"Paixão\"\"; "
         "vermelho\";UN;1,000.00;1,234.50;3;01;02;3,703.50;3,000.00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        const ProgramResult result = report(testsupport::settingsPath(), c.lang);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.out.starts_with(c.totals)) << result.out;
        EXPECT_NE(result.out.find(c.row), std::string::npos) << result.out;
    }
}

TEST_F(ReportTest, BranchUnreachableWarnsAndGoesOn)
{
    const std::string settings = m_dir.path() + "/branch-closed.ini";
    testsupport::writeSettings(settings, "", "Port=1");

    const ProgramResult result = report(settings);

    // The warning, then why on the next line.
    EXPECT_TRUE(result.err.starts_with(std::string(kWarning) +
                                       "Cannot connect to server on host '127.0.0.2':\n"))
        << result.err;
    EXPECT_EQ(result.status, 0);
    // Every branch quantity is empty, so the totals hold the central stock only.
    EXPECT_TRUE(result.out.starts_with("TOTAL VALOR DE CUSTO;1.058,15\n"
                                       "TOTAL VALOR DE VENDA;1.333,60\n"
                                       "Filial indisponível: valores só da loja central\n\n"))
        << result.out;
    EXPECT_NE(result.out.find("\n10;Água micelar 200 ml;FR;7,25;10,50;3;03;;31,50;21,75\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\n18;Ímã de unha;UN;4,00;8,00;0;00;;0,00;0,00\n"), std::string::npos)
        << result.out;

    // The files say so too: the CSV in the same bytes, the workbook under its totals.
    for (const char* name : {"/sem-filial.csv", "/sem-filial.xlsx"}) {
        const std::string file = m_dir.path() + name;
        EXPECT_EQ(output(settings, file).status, 0);
        EXPECT_EQ(file.ends_with(".csv") ? fileText(file) : xlsxAsReport(file), result.out) << name;
    }
}

TEST_F(ReportTest, RefreshErrorsGoToStderrWithNothingOnStdout)
{
    const std::string centralClosed = m_dir.path() + "/central-closed.ini";
    testsupport::writeSettings(centralClosed, "Port=1", "");
    const std::string wrongPassword = m_dir.path() + "/wrong-password.ini";
    testsupport::writeSettings(wrongPassword, "Password=wrong", "");
    const std::string noServer = m_dir.path() + "/no-server.ini";
    testsupport::writeSettings(noServer, "Server", "");
    const std::string central = "Loja central (Central) em 127.0.0.1:" +
                                std::to_string(testsupport::settings(Store::Central).port);

    struct Case {
        std::string settings;
        int status;
        std::string errStart; // the error box's text begins so
        std::string errHas;
        std::string store;               // the next line, naming the store; empty: none
        bool killedWhileWaiting = false; // the central's session, while its statement waits
    };
    const Case cases[] = {
        {centralClosed, 1, "Cannot connect to server on host '127.0.0.1':", "",
         "Loja central (Central) em 127.0.0.1:1"},
        {wrongPassword, 1, "Access denied for user 'root'@", "", central},
        {testsupport::settingsPath(), 1, "Lost connection to MySQL server during query.\n", "",
         central, true},
        {noServer, 2, "Falta a chave Server", noServer, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        const auto killWhileWaiting = [](int) {
            if (const std::string session = sessionWaitingForTable(); !session.empty())
                testsupport::execSql(Store::Central, "KILL CONNECTION " + session);
            testsupport::execSql(Store::Central, "UNLOCK TABLES");
        };
        if (c.killedWhileWaiting)
            testsupport::execSql(Store::Central, "LOCK TABLES cadprod WRITE");
        const ProgramResult result =
            report(c.settings, "pt_BR.UTF-8",
                   c.killedWhileWaiting ? std::function<void(int)>(killWhileWaiting) : nullptr);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with(c.errStart)) << result.err;
        EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
        if (c.store.empty()) {
            EXPECT_EQ(result.err.find("Loja central"), std::string::npos) << result.err;
        } else {
            EXPECT_TRUE(result.err.ends_with("\n" + c.store + "\n")) << result.err;
        }
    }
}

TEST_F(ReportTest, OutputFileByExtension)
{
    const ProgramResult toStdout = report(testsupport::settingsPath());
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    const auto withOutput = [&](const std::string& file) {
        return output(testsupport::settingsPath(), file);
    };

    // CSV: the very bytes of standard output, and nothing on it.
    const std::string csv = m_dir.path() + "/estoque.csv";
    ProgramResult result = withOutput(csv);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    std::ifstream file(csv, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), toStdout.out);

    // XLSX: a workbook whose totals are numbers, in a column wide enough for them, and whose
    // cells read back as the CSV's, whatever the regional settings.
    const std::string xlsx = m_dir.path() + "/estoque.XLSX";
    result = withOutput(xlsx);
    EXPECT_EQ(result.status, 0) << result.err;
    const ProgramResult read = reporttest::runHostProgram(
        {"/usr/bin/python3", "-c",
         "import openpyxl, sys; s = openpyxl.load_workbook(sys.argv[1])['Estoque']; "
         "print(s['D1'].value, s['D2'].value, s['B5'].value, s['D1'].number_format)",
         reporttest::hostPath(xlsx)});
    EXPECT_EQ(read.out, "3094.65 3867.6 Água micelar 200 ml #,##0.00\n") << read.err;
    EXPECT_EQ(xlsxAsReport(xlsx), toStdout.out);

    // A folder that cannot be written to: status 1, the file named, nothing left.
    const std::string blocked = m_dir.path() + "/estoque.csv/relatorio.xlsx";
    result = withOutput(blocked);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Não foi possível gravar o arquivo \"" + blocked + "\""),
              std::string::npos)
        << result.err;
}

// Many products: the lines are made block by block, two at a time; every product comes
// once, in the order the server sorted them, on standard output and in a CSV file alike.
TEST_F(ReportTest, ManyProductsKeepTheServersOrder)
{
    // Descriptions in another order than the codes; each product has a line of its own.
    const std::string fill = "delete from cadprod;"
                             "insert into cadprod select seq, concat('Produto ', (seq * 7919) "
                             "mod 20011), 'UN', 1.5, 2.25, seq mod 7, 'N' from seq_1_to_20000";
    testsupport::execSql(Store::Central, fill);
    testsupport::execSql(Store::Branch, fill);
    std::vector<std::string> expected;
    for (const auto& row : testsupport::queryRows(
             Store::Central, "select codprod from cadprod where excluido='N' order by descricao"))
        expected.push_back(row[0]);

    const ProgramResult result = report(testsupport::settingsPath());
    const std::string csv = m_dir.path() + "/muitos.csv";
    const ProgramResult toFile = runProgram(
        {VE_PROGRAM, "--report", "--config", testsupport::settingsPath(), "--output", csv},
        {{"LANG", "pt_BR.UTF-8"}, {"LC_ALL", std::nullopt}, {"DISPLAY", std::nullopt}});
    testsupport::loadFixture(Store::Central, "report_central.sql");
    testsupport::loadFixture(Store::Branch, "report_branch.sql");

    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> codes;
    std::size_t at = result.out.find(kHeader);
    ASSERT_NE(at, std::string::npos);
    for (at += std::string(kHeader).size(); at < result.out.size();) {
        const std::size_t end = result.out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        codes.push_back(result.out.substr(at, result.out.find(';', at) - at));
        at = end + 1;
    }
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    std::ifstream file(csv, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), result.out);
}

// A write that cannot be completed (a file size limit here; a full disk or /tmp the same)
// fails naming the file, and the file it was to replace stays as it was; nothing is left
// behind, the library's working files included.
TEST_F(ReportTest, FailedWriteKeepsTheOldFile)
{
    const std::string fill = "delete from cadprod;"
                             "insert into cadprod select seq, concat('Produto ', seq), 'UN', "
                             "1.5, 2.25, seq mod 7, 'N' from seq_1_to_20000";
    testsupport::execSql(Store::Central, fill);
    const std::string tmpdir = m_dir.path() + "/tmp";
    std::filesystem::create_directory(tmpdir);
    std::vector<ProgramResult> results;
    for (const char* name : {"/keep.csv", "/keep.xlsx"}) {
        const std::string file = m_dir.path() + name;
        std::ofstream(file, std::ios::binary) << "the good old file";
        // The CSV takes about 800 kB, the sheet's XML several MB, its zip less than the limit.
        const ProgramResult result = output(testsupport::settingsPath(), file,
                                            reporttest::fileSizeLimit(256 * 1024), tmpdir);
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_NE(result.err.find("Não foi possível gravar o arquivo \"" + file + "\""),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(fileText(file), "the good old file") << name;
    }
    testsupport::loadFixture(Store::Central, "report_central.sql");
    EXPECT_TRUE(std::filesystem::is_empty(tmpdir));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"keep.csv", "keep.xlsx", "tmp"}));
}

// Texts that a spreadsheet would run as a formula get a "'" in every CSV; a control character
// (a NUL from the server among them) shows as its picture in every file, the workbook's
// cells staying plain strings.
TEST_F(ReportTest, TextsASpreadsheetWouldRunAreEscaped)
{
    testsupport::execSql(Store::Central,
                         "insert into cadprod values "
                         "(40, '=cmd|'' /C calc''!A0', '=2+2', 2, 1, 1, 'N'),"
                         "(41, '-Hena', '@UN', 2, 1, -3, 'N'),"
                         "(42, concat(char(9), 'Tab'), '+UN', 2, 1, 1, 'N'),"
                         "(43, concat(char(13), 'Retorno'), 'UN', 2, 1, 1, 'N'),"
                         "(44, concat('nul', char(0), 'byte', char(1), char(127)), 'UN', 2, 1, 1, "
                         "'N')");
    const ProgramResult result = report(testsupport::settingsPath());
    const std::string csv = m_dir.path() + "/texto.csv";
    const ProgramResult toCsv = output(testsupport::settingsPath(), csv);
    const std::string xlsx = m_dir.path() + "/texto.xlsx";
    const ProgramResult toXlsx = output(testsupport::settingsPath(), xlsx);
    testsupport::loadFixture(Store::Central, "report_central.sql");

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(toCsv.status, 0) << toCsv.err;
    EXPECT_EQ(fileText(csv), result.out);
    EXPECT_EQ(toXlsx.status, 0) << toXlsx.err;
    const std::string workbook = xlsxAsReport(xlsx);
    struct Case {
        const char* csvLine;
        const char* xlsxLine;
    };
    const Case cases[] = {
        {"\n40;'=cmd|' /C calc'!A0;'=2+2;1,00;2,00;1;01;;2,00;1,00\n",
         "\n40;=cmd|' /C calc'!A0;=2+2;1,00;2,00;1;01;;2,00;1,00\n"},
        {"\n41;'-Hena;'@UN;1,00;2,00;-3;-03;;-6,00;-3,00\n",
         "\n41;-Hena;@UN;1,00;2,00;-3;-03;;-6,00;-3,00\n"},
        {"\n42;'\tTab;'+UN;1,00;", "\n42;\tTab;+UN;1,00;"},
        {"\n43;\"'\rRetorno\";UN;1,00;", "\n43;\"\rRetorno\";UN;1,00;"},
        {"\n44;nul\u2400byte\u2401\u2421;UN;1,00;", "\n44;nul\u2400byte\u2401\u2421;UN;1,00;"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(result.out.find(c.csvLine), std::string::npos) << c.csvLine << result.out;
        EXPECT_NE(workbook.find(c.xlsxLine), std::string::npos) << c.xlsxLine << workbook;
    }
}

} // namespace

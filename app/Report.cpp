#include "Report.h"

#include "ErrorBox.h"
#include "GridColumns.h"
#include "ReportWindow.h"
#include "StockExport.h"

#include <refresh/StockRefresh.h>
#include <stock/MemTable.h>
#include <store/DatabaseError.h>
#include <store/StockData.h>

#include <exception>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace app {

std::string reportField(std::string_view text)
{
    if (text.find_first_of(";\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string reportText(stock::MemTable& memEstoque, const std::string& label3Caption,
                       const std::string& label4Caption, const std::vector<int>* rows)
{
    std::string text = "TOTAL VALOR DE CUSTO;" + reportField(label3Caption) + "\n";
    text += "TOTAL VALOR DE VENDA;" + reportField(label4Caption) + "\n\n";

    std::vector<const stock::Field*> fields;
    for (const GridColumn& column : kGridColumns) {
        const stock::Field* field = memEstoque.findField(column.fieldName);
        if (!field)
            throw std::logic_error("memEstoque has no field " + std::string(column.fieldName));
        fields.push_back(field);
        if (fields.size() > 1)
            text += ';';
        text += reportField(column.title);
    }
    text += '\n';

    const auto line = [&](int row) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                text += ';';
            text += reportField(memEstoque.displayTextAt(row, *fields[i]));
        }
        text += '\n';
    };
    if (rows) {
        for (const int row : *rows)
            line(row);
    } else {
        const int count = memEstoque.recordCount();
        for (int row = 0; row < count; ++row)
            line(row);
    }
    return text;
}

int runReport(const std::string& settingsPath, std::ostream& out, std::ostream& err,
              const std::string& outputPath)
{
    // Nothing reaches `out` before the whole refresh has succeeded.
    const auto failed = [&err](const std::string& text, int status) {
        err << text << '\n';
        err.flush();
        return status;
    };
    std::string report;
    try {
        store::StockData data(settingsPath);
        ReportWindow window(err);
        refresh::StockRefresh refresh(data, window);
        refresh.Button1Click();
        if (!outputPath.empty()) {
            writeExport(outputPath, data.memEstoque, nullptr,
                        {window.label3Caption(), window.label4Caption()});
            return 0;
        }
        report = reportText(data.memEstoque, window.label3Caption(), window.label4Caption());
    } catch (const ExportError& e) {
        return failed(e.what(), 1);
    } catch (const store::SettingsError& e) {
        // A missing or bad settings file is the caller's to mend, not a store that failed.
        return failed(errorBoxText(e), 2);
    } catch (...) {
        return failed(errorBoxText(std::current_exception()), 1);
    }
    out << report;
    out.flush();
    if (!out) {
        err << "Não consegui escrever o relatório na saída padrão.\n";
        return 1;
    }
    return 0;
}

} // namespace app

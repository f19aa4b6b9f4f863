// The grid's tools over 100,000 products, on Qt's offscreen platform: one filter keystroke
// to the grid ready, one sort, XLSX export against the report's CSV, the print preview.
// Prints figures (milliseconds); `--pdf FILE` also writes the first printed page.
#include <app/GridPrinter.h>
#include <app/GridTools.h>
#include <app/StockExport.h>
#include <app/StockGrid.h>
#include <app/StockProxyModel.h>
#include <app/StockTableModel.h>
#include <app/uEstoque.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <stock/FormatSettings.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100'000;

void fill(app::TForm1& form)
{
    // A fixed seed makes every run fill the same rows, so the figures compare across runs.
    std::mt19937 rng(7);
    const char* words[] = {"SHAMPOO", "Condicionador", "Água micelar", "CREME",   "Açaí",
                           "Máscara", "Óleo",          "Batom",        "Esmalte", "Sabonete"};
    // Built whole before it reaches the form, as a finished refresh would hand it over.
    auto result = std::make_shared<refresh::StockResult>();
    result->rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        stock::StockRow row;
        // Codes are drawn from 1 to 900000, so they can repeat; the description holds `i`, so
        // every description differs.
        row.codprod = int(rng() % 900000) + 1;
        row.descricao = std::string(words[rng() % 10]) + " hidratação " +
                        std::to_string(rng() % 5000) + " ml linha " + std::to_string(i);
        row.und = "UN";
        row.custo = (rng() % 100000) / 100.0;
        // Rows 0, 17, 34 and so on get no sale price, so the grid and the exports also meet empty
        // prices.
        if (i % 17 != 0)
            row.preco = (rng() % 200000) / 100.0;
        row.qt1 = int(rng() % 100) - 10;
        row.qt2 = int(rng() % 50);
        // The computed fields are needed before the two totals below add them up.
        stock::memEstoqueCalcFields(row);
        result->totalCusto.add(row.vlEstPrecoCusuto);
        result->totalVenda.add(row.vlEstPrecoVenda);
        result->rows.push_back(std::move(row));
    }
    // As the refresh makes them, off the UI thread.
    result->gridKeys = refresh::makeGridKeys(result->rows);
    form.showResult(std::move(result));
}

// Milliseconds of this thread's CPU time: on a shared machine the wall clock also counts
// the time other processes held the CPU. The wall clock goes to standard error.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // For example, 1 s and 250,000,000 ns give 1250 ms.
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the step once, writes its wall and CPU times to standard error, and returns the CPU time in
// milliseconds.
double timed(const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    const double start = cpuMs();
    step();
    const double cpu = cpuMs() - start;
    std::fprintf(stderr, "  (wall %.1f ms, cpu %.1f ms)\n", double(timer.nsecsElapsed()) / 1e6,
                 cpu);
    return cpu;
}

// Takes its own copy, so sorting does not reorder the caller's samples; an even count gives the
// upper middle, so 18 samples give the 10th smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used unless the caller has chosen a platform of their own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Fixed separators make the formatted values, and so the filter and the exports, the same on
    // every machine.
    stock::formatSettings() = {",", "."};
    QString pdf;
    bool gridOnly = false; // --grid: filter and sort only
    QString shot;          // --shot FILE: a picture of the window, filtered and sorted
    // Unknown arguments are ignored, and a value that follows an option is checked as an argument
    // as well.
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == "--pdf" && i + 1 < argc)
            pdf = QString::fromLocal8Bit(argv[i + 1]);
        if (QString::fromLocal8Bit(argv[i]) == "--grid")
            gridOnly = true;
        if (QString::fromLocal8Bit(argv[i]) == "--shot" && i + 1 < argc)
            shot = QString::fromLocal8Bit(argv[i + 1]);
    }

    // A path that does not exist is enough here, because this benchmark never starts a refresh and
    // fills the grid itself.
    app::TForm1 form("/nonexistent/verificar-estoque.ini");
    form.resize(1280, 800);
    form.show();
    app::StockGrid& grid = *form.DBGrid1;
    // The timing covers both building the result and handling the events it posts.
    QElapsedTimer sincePreparing;
    sincePreparing.start();
    fill(form);
    QApplication::processEvents();
    // The result comes with its search texts and sort keys, made on the refresh's thread.
    std::printf("a new result made and shown: %.0f ms (wall clock)\n",
                double(sincePreparing.nsecsElapsed()) / 1e6);
    QLineEdit& box = *form.gridTools()->filterBox();
    // The grid ready: the events handled, the update of the visible rows painted among them.
    const auto ready = [&] { QApplication::processEvents(); };
    std::printf("%d products; figures in milliseconds of the UI thread's CPU time\n", kRows);

    // The first keystroke filters the whole result and is reported apart from the median of the
    // rest.
    const double firstKey = timed([&] {
        box.setText("a");
        ready();
    });
    std::vector<double> keys;
    // There are 18 texts per round, some of them backspaces, so `--grid` yields 90 samples and a
    // normal run yields 18.
    for (int round = 0; round < (gridOnly ? 5 : 1); ++round)
        for (const char* typed :
             {"ac", "aca", "acai", "acai ", "acai h", "acai hi", "acai h", "acai", "ag", "agu",
              "agua", "s", "sh", "sha", "sham", "12", "123", "1234"})
            keys.push_back(timed([&] {
                box.setText(QString::fromUtf8(typed));
                ready();
            }));
    // Clearing brings every row back, which is timed on its own.
    const double clearKey = timed([&] {
        box.clear();
        ready();
    });
    std::printf("filter keystroke: first %.1f ms, then median %.1f ms, "
                "max %.1f ms; clearing %.1f ms\n",
                firstKey, median(keys), *std::max_element(keys.begin(), keys.end()), clearKey);

    // Each column is sorted ascending, then descending, then put back in refresh order (-1), then
    // sorted ascending a second time.
    for (const int column : {1, 4, 0}) {
        const double first = timed([&] {
            grid.setSort(column, Qt::AscendingOrder);
            ready();
        });
        const double reverse = timed([&] {
            grid.setSort(column, Qt::DescendingOrder);
            ready();
        });
        const double back = timed([&] {
            grid.setSort(-1, Qt::AscendingOrder);
            ready();
        });
        const double again = timed([&] {
            grid.setSort(column, Qt::AscendingOrder);
            ready();
        });
        // Resetting to refresh order means the next column's first sort starts from the same
        // state.
        grid.setSort(-1, Qt::AscendingOrder);
        std::printf("sort by %s: first %.1f ms, reversed %.1f ms, refresh order "
                    "%.1f ms, again %.1f ms\n",
                    qPrintable(grid.model()->headerData(column, Qt::Horizontal).toString()), first,
                    reverse, back, again);
    }

    if (!shot.isEmpty()) {
        // The filter and sort set here stay in place, so with `--shot` the export and print below
        // work on these rows.
        box.setText(QStringLiteral("açaí 4"));
        grid.setSort(7, Qt::DescendingOrder);
        QApplication::processEvents();
        form.grab().save(shot);
    }
    // `--grid` measures only filtering and sorting.
    if (gridOnly)
        return 0;
    // The temporary directory and the exported files are removed when main returns.
    QTemporaryDir dir;
    std::vector<double> csv, xlsx;
    // CSV and XLSX alternate three times each; the median of three is the middle value.
    for (int i = 0; i < 3; ++i) {
        csv.push_back(timed([&] { form.gridTools()->exportTo(dir.filePath("e.csv")); }));
        xlsx.push_back(timed([&] { form.gridTools()->exportTo(dir.filePath("e.xlsx")); }));
    }
    std::printf("export: CSV (the report) %.0f ms, XLSX %.0f ms: %.2f x\n", median(csv),
                median(xlsx), median(xlsx) / median(csv));

    QPrinter printer(QPrinter::HighResolution);
    app::GridPrinter::setUpPrinter(printer);
    // The printer is built over the rows the grid shows at this point.
    const app::GridPrinter printer100k(*grid.shownRows(), *grid.horizontalHeader(),
                                       form.gridTools()->printHeader());
    {
        // The preview is kept in its own scope, so it is gone before the PDF is written.
        QPrintPreviewWidget preview(&printer);
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested,
                         [&](QPrinter* p) { printer100k.print(*p); });
        preview.resize(900, 700);
        preview.show();
        const double shown = timed([&] {
            preview.updatePreview();
            QApplication::processEvents();
        });
        std::printf("print preview: %d pages, first page shown after %.0f ms\n",
                    printer100k.pageCount(printer), shown);
    }
    if (!pdf.isEmpty()) {
        QPrinter file(QPrinter::HighResolution);
        file.setOutputFormat(QPrinter::PdfFormat);
        file.setOutputFileName(pdf);
        app::GridPrinter::setUpPrinter(file);
        // Only page 1 goes to the file.
        file.setFromTo(1, 1);
        // Filtering first changes the shown rows, which is why a new GridPrinter is built below
        // rather than reusing printer100k.
        box.setText("açaí");
        QApplication::processEvents();
        app::GridPrinter(*grid.shownRows(), *grid.horizontalHeader(),
                         form.gridTools()->printHeader())
            .print(file);
        std::printf("first page written to %s\n", qPrintable(pdf));
    }
    return 0;
}

// One refresh of the real window, offscreen: constructs Form1 on the settings file given,
// shows it, clicks "Atualizar" through Button1Click and lets the grid paint. Prints the
// click's seconds and the row count on standard output, for bench_report.
#include <app/StockTableModel.h>
#include <app/uEstoque.h>
#include <stock/FormatSettings.h>

#include <QApplication>

#include <chrono>
#include <clocale>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_window SETTINGS_FILE\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    stock::loadFormatSettingsFromSystem();
    QApplication application(argc, argv);
    // The figures are read back by bench_report: a point, whatever the regional settings.
    std::setlocale(LC_NUMERIC, "C");
    app::TForm1 form(argv[1]);
    form.show();
    QApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    form.Button1Click();
    while (form.refreshJob().running())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %d\n", seconds, form.memEstoque().rowCount());
    return 0;
}

// The "Historia" window over a history folder: how long from the start of
// its making until it is shown and until its first page is listed, then how
// long each key typed into its search holds the window and how long after
// the last key the list shows the one entry the text finds.
//   history_window FOLDER TEXT
#include "config/module_history.h"
#include "windows/history_window.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>

using namespace velmaro;

namespace {

// Quits once the list shows the one entry the text finds.
void typeAndMeasure(QLineEdit *find, QTreeWidget *list, QLabel *state, const QString &text)
{
    find->setFocus();
    qint64 longest = 0;
    QElapsedTimer all;
    all.start();
    for (const QChar c : text) {
        QElapsedTimer key;
        key.start();
        QTest::keyClick(find, c.toLatin1());
        longest = std::max(longest, key.elapsed());
    }
    std::printf("typed '%s': %lld ms for %lld keys, the longest key %lld ms\n", qPrintable(text), all.elapsed(),
                qlonglong(text.size()), longest);
    all.restart();
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, [list, state, all] {
        if (state->text() != QStringLiteral("Wpisy: 1"))
            return;
        std::printf("found after the last key: %lld ms, %d rows\n", all.elapsed(), list->topLevelItemCount());
        QCoreApplication::quit();
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: history_window FOLDER TEXT\n");
        return 2;
    }
    ModuleHistory history(arguments[1]);
    QElapsedTimer opening;
    opening.start();
    HistoryWindow window(history);
    window.show();
    std::printf("window shown: %lld ms\n", opening.elapsed());
    auto *list = window.findChild<QTreeWidget *>(QStringLiteral("entries"));
    auto *find = window.findChild<QLineEdit *>(QStringLiteral("find"));
    // The first rows come once the index is up to the folder, from a thread of its own.
    QObject::connect(
        list->model(), &QAbstractItemModel::rowsInserted, &window,
        [&] {
            std::printf("first page listed: %lld ms, %d rows\n", opening.elapsed(), list->topLevelItemCount());
            // After the rows' own event has returned.
            QMetaObject::invokeMethod(
                &window,
                [&] { typeAndMeasure(find, list, window.findChild<QLabel *>(QStringLiteral("state")), arguments[2]); },
                Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
    return application.exec();
}

#pragma once

// The main window as the window suites start it: a program in a folder of
// its own, shown and active, driven with real keys and mouse clicks.

#include "app/main_window.h"
#include "config/file_locations.h"
#include "support/user_input.h"

#include <QApplication>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace velmaro {

struct MainWindowFixture {
    // The suite's own data folder comes back once the window is gone.
    const std::optional<QByteArray> dataHomeBefore =
        qEnvironmentVariableIsSet("XDG_DATA_HOME") ? std::optional(qgetenv("XDG_DATA_HOME")) : std::nullopt;
    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window;

    // "setup.txt" and "pomoc_mini.txt" as given; none when null.
    static QMap<QString, QByteArray> programFiles(const QByteArray &setupFile, const QByteArray &helpFile)
    {
        QMap<QString, QByteArray> files;
        if (!setupFile.isNull())
            files.insert(QStringLiteral("setup.txt"), setupFile);
        if (!helpFile.isNull())
            files.insert(QStringLiteral("pomoc_mini.txt"), helpFile);
        return files;
    }

    // files: names and contents written into the program's folder first.
    // The history is kept there too, away from the user's.
    explicit MainWindowFixture(const QMap<QString, QByteArray> &files = {})
    {
        for (auto file = files.begin(); file != files.end(); ++file) {
            QFile written(folder.filePath(file.key()));
            if (!written.open(QIODevice::WriteOnly) || written.write(file.value()) != file.value().size())
                qFatal("cannot write %s", qPrintable(file.key()));
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("dane"))));
        window = std::make_unique<MainWindow>(FileLocations(folder.path()));
    }

    ~MainWindowFixture()
    {
        window.reset();
        if (dataHomeBefore)
            qputenv("XDG_DATA_HOME", *dataHomeBefore);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // Shown and active; each suite fills the window before.
    void show() const
    {
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qFatal("the window did not become active");
    }

    template <typename T = QWidget> T *control(const QString &name) const
    {
        T *found = window->findChild<T *>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }

    // The visible one of the window's dialogs of that kind.
    template <typename T> T *shown() const
    {
        for (T *dialog : window->findChildren<T *>()) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    QList<QMessageBox *> messageBoxes() const
    {
        QList<QMessageBox *> visible;
        for (QMessageBox *box : window->findChildren<QMessageBox *>()) {
            if (box->isVisible())
                visible << box;
        }
        return visible;
    }

    // A key as the user presses it: to the control that has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) const
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    // A click into the field named, then the keys.
    void typeInto(const QString &name, const QString &keys, Typing typing = Typing::Appending) const
    {
        typeIntoField(control(name), keys, typing);
    }

    // Opens the menu on the menu bar and clicks the command, with the mouse.
    void chooseFromMenu(const char *menuName, const char *command) const
    {
        QMenuBar *bar = window->menuBar();
        auto *menu = control<QMenu>(QLatin1String(menuName));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAction *action = control<QAction>(QLatin1String(command));
        QVERIFY(action->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
};

} // namespace velmaro

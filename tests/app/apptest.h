// What the application tests share beyond tests/support: a scratch working folder with its
// option.ini, the pane texts the main window shows, and acting on modal windows while they run.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/hostsettingsdialog.h"
#include "app/mainwindow.h"
#include "app/statustexts.h"
#include "tests/support/tempfolder.h"

namespace apptest {

// A fresh scratch folder that is the working folder for the object's lifetime: the panel reads
// and writes its option.ini there.
class ScratchWorkingFolder {
public:
    bool isValid() const { return m_folder.isValid() && m_scope.isValid(); }
    std::string path() const { return m_folder.path(); }
    // option.ini as the panel itself writes it, with CRLF line ends.
    void writeOptionIni(const std::string& host, int port) const {
        m_folder.writeFile("option.ini", "[HostSet]\r\nHostIP=" + host +
                                             "\r\nHostPort=" + std::to_string(port) + "\r\n");
    }
    std::string readFile(const std::string& name) const { return m_folder.readFile(name); }
    // Exact bytes.
    bool writeFile(const std::string& name, const std::string& bytes) const {
        return m_folder.writeFile(name, bytes);
    }

private:
    TempFolder m_folder;
    WorkingDirectoryScope m_scope{m_folder.path()};
};

// Records every pane text the main window sets.
class PaneLog {
public:
    explicit PaneLog(MainWindow* window) {
        m_connection = QObject::connect(window, &MainWindow::paneTextChanged, window,
                                        [this](int pane, const QString& text) {
                                            m_entries.push_back({pane, text});
                                        });
    }
    // A log may end before its window, which goes on changing its panes.
    ~PaneLog() { QObject::disconnect(m_connection); }
    PaneLog(const PaneLog&) = delete;
    PaneLog& operator=(const PaneLog&) = delete;
    QStringList texts(int pane) const {
        QStringList out;
        for (const auto& e : m_entries) {
            if (e.first == pane) out << e.second;
        }
        return out;
    }
    void clear() { m_entries.clear(); }

private:
    QMetaObject::Connection m_connection;
    std::vector<std::pair<int, QString>> m_entries;
};

// Runs `act` on the first visible window of type T once it shows (polling from the event loop,
// so it also works while a modal dialog's exec() runs). A window still open after `act` is
// rejected, so a failed check never leaves a modal run hanging.
template <class T>
void whenShown(std::function<void(T*)> act, int timeoutMs = 5000) {
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act, timeoutMs] {
        T* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t != nullptr && t->isVisible()) found = t;
        }
        if (found == nullptr && clock->elapsed() < timeoutMs) return;
        timer->stop();
        timer->deleteLater();
        if (found == nullptr) {
            qWarning("window did not show");
            return;
        }
        act(found);
        if (found->isVisible()) {
            if (auto* d = qobject_cast<QDialog*>(found)) d->reject();
        }
    });
    timer->start();
}

// Replaces the Host Settings port field's text as a user does: click, select all, type.
inline void replacePort(HostSettingsDialog* dialog, const QString& text) {
    QTest::mouseClick(dialog->portEdit(), Qt::LeftButton);
    QTest::keyClick(dialog->portEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog->portEdit(), text);
}

// The main window, shown, active and exposed; null when it did not come up.
inline std::unique_ptr<MainWindow> startPanel() {
    auto window = std::make_unique<MainWindow>();
    window->show();
    QApplication::setActiveWindow(window.get());
    if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
    return window;
}

// Pane 0's text without the countdown to an automatic retry (the Countdown row's pattern).
inline QString withoutCountdown(const QString& text) {
    for (const StatusTextRow& row : kStatusTexts) {
        if (row.which != StatusText::Countdown) continue;
        const QString pattern = QString::fromLatin1(row.pattern);
        const qsizetype first = pattern.indexOf(QLatin1String("%1"));
        const qsizetype seconds = pattern.indexOf(QLatin1String("%2"));
        const QRegularExpression countdown(
            QLatin1Char('^') + QRegularExpression::escape(pattern.left(first)) +
            QLatin1String("(.*)") +
            QRegularExpression::escape(pattern.mid(first + 2, seconds - first - 2)) +
            QLatin1String("[0-9]+") + QRegularExpression::escape(pattern.mid(seconds + 2)) +
            QLatin1Char('$'));
        const QRegularExpressionMatch match = countdown.match(text);
        return match.hasMatch() ? match.captured(1) : text;
    }
    return text;
}

// Pane 0's texts as the operator reads them: the ticks of one countdown are one text.
inline QStringList withoutCountdown(const QStringList& texts) {
    QStringList out;
    bool counting = false;
    for (const QString& text : texts) {
        const QString plain = withoutCountdown(text);
        const bool tick = plain != text;
        if (!(tick && counting && !out.isEmpty() && out.back() == plain)) out << plain;
        counting = tick;
    }
    return out;
}

inline const QString kSuccess = QStringLiteral("Connect to host:127.0.0.1 Successfully!");
inline const QString kFailed = QStringLiteral("Connect to host:127.0.0.1 failed!");
inline const QString kConnecting = QStringLiteral("Connecting to host:127.0.0.1...");
inline const QString kLost = QStringLiteral("Connection to host:127.0.0.1 lost!");

}  // namespace apptest

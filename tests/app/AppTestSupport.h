// Shared pieces of the application tests: a temporary working folder with option.ini, loopback
// listeners standing in for the device, and acting on modal dialogs while they run.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "KTVEX640Dlg.h"

namespace apptest {

// Makes a fresh temporary folder the working folder for the object's lifetime.
class TempCwd {
public:
    TempCwd() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~TempCwd() { QDir::setCurrent(m_previous); }
    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }
    bool IsValid() const {
        return m_dir.isValid() && QDir::currentPath() == QDir(m_dir.path()).canonicalPath();
    }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

inline void WriteOptionIni(const QString& host, quint16 port) {
    QFile f(QStringLiteral("option.ini"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write(
        QStringLiteral("[HostSet]\r\nHostIP=%1\r\nHostPort=%2\r\n").arg(host).arg(port).toUtf8());
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A device stand-in on 127.0.0.1: accepts connections and keeps them.
class Listener {
public:
    Listener() { m_server.listen(QHostAddress(QHostAddress::LocalHost), 0); }
    quint16 Port() const { return m_server.serverPort(); }
    bool IsListening() const { return m_server.isListening(); }
    // Takes every pending connection; returns how many came in.
    int Collect() {
        int n = 0;
        while (m_server.hasPendingConnections()) {
            QTcpSocket* s = m_server.nextPendingConnection();
            m_sockets.push_back(s);
            ++n;
        }
        return n;
    }
    // Waits for the next connection (processing events).
    QTcpSocket* Wait(int timeoutMs = 5000) {
        QElapsedTimer t;
        t.start();
        const std::size_t before = m_sockets.size();
        while (m_sockets.size() == before && t.elapsed() < timeoutMs) {
            Collect();
            if (m_sockets.size() == before) QTest::qWait(5);
        }
        return m_sockets.size() > before ? m_sockets.back() : nullptr;
    }
    const std::vector<QTcpSocket*>& Sockets() const { return m_sockets; }
    int ConnectedCount() const {
        int n = 0;
        for (QTcpSocket* s : m_sockets) {
            if (s->state() == QAbstractSocket::ConnectedState) ++n;
        }
        return n;
    }
    QByteArray ReadAll() {
        QByteArray all;
        for (QTcpSocket* s : m_sockets) all += s->readAll();
        return all;
    }

private:
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_sockets;
};

// A loopback port with nothing listening on it.
inline quint16 RefusedPort() {
    QTcpServer s;
    s.listen(QHostAddress(QHostAddress::LocalHost), 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Records every pane text the main window sets.
class PaneLog {
public:
    explicit PaneLog(CKTVEX640Dlg* dlg) {
        QObject::connect(dlg, &CKTVEX640Dlg::paneTextChanged, dlg,
                         [this](int pane, const QString& text) {
                             m_entries.push_back({pane, text});
                         });
    }
    QStringList Texts(int pane) const {
        QStringList out;
        for (const auto& e : m_entries) {
            if (e.first == pane) out << e.second;
        }
        return out;
    }
    void Clear() { m_entries.clear(); }

private:
    std::vector<std::pair<int, QString>> m_entries;
};

// Runs `act` on the first visible window of type T once it shows (polling from the event loop,
// so it also works while a modal dialog's exec() runs). A window still open after `act` is
// rejected, so a failed check never leaves a modal run hanging.
template <class T>
void WhenShown(std::function<void(T*)> act, int timeoutMs = 5000) {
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

inline std::unique_ptr<CKTVEX640Dlg> StartPanel() {
    auto dlg = std::make_unique<CKTVEX640Dlg>();
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    if (!QTest::qWaitForWindowExposed(dlg.get())) return nullptr;
    return dlg;
}

inline const QString kSuccess = QStringLiteral("Connect to host:127.0.0.1 Successfully!");
inline const QString kFailed = QStringLiteral("Connect to host:127.0.0.1 failed!");
inline const QString kConnecting = QStringLiteral("Connecting to host:127.0.0.1...");

}  // namespace apptest

/*
 * Runs the simulator's server on a second thread while the calling thread shows its window. The
 * server's callback passes each event to the printer, and for all but Batch events updates its own
 * view model and queues a copy to the window, so the two threads share no model that would need a
 * lock. When the window closes or the server ends, the event loop ends, the server is stopped and
 * its thread joined, and only then is the snapshot saved.
 */
#include "tools/sim/simview.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <map>
#include <thread>

#include "tools/sim/simtext.h"
#include "tools/sim/simviewwidget.h"

namespace vex::sim {

bool viewAvailable() {
    return true;
}

int runView(int argc, char** argv, SimServer& server, SimOutput& printer,
            const std::string& snapshot) {
    QApplication app(argc, argv);
    SimViewWidget window;
    ViewModel model;
    model.address = QString("listening on %1").arg(QString::fromStdString(server.address()));
    model.connection = "no client";
    window.setModel(model);
    window.resize(window.sizeHint());
    window.show();

    // The server runs on its own thread; each change reaches the window as a queued call, so
    // the window never blocks the socket and the socket never blocks the window.
    QPointer<SimViewWidget> target(&window);
    // The model travels by value, because live keeps changing while the call waits in the queue.
    // The window pointer is tested again on delivery.
    const auto post = [target](ViewModel m) {
        QMetaObject::invokeMethod(
            target.data(),
            [target, m]() {
                if (target) target->setModel(m);
            },
            Qt::QueuedConnection);
    };
    ViewModel live = model;  // touched only on the server thread
    // The connections open now, by number: "client 2 (port 51234)".
    std::map<int, QString> clients;
    // Reads clients without a lock, so it may be called only on the server thread. The map lists
    // the clients in order of number.
    const auto connectionText = [&clients]() {
        if (clients.empty()) return QString("no client");
        QStringList names;
        for (const auto& [number, name] : clients) names << name;
        return names.join(", ");
    };
    std::thread serving([&]() {
        server.run([&](const Event& e, const SimState& s) {
            printer.onEvent(e, s);
            switch (e.kind) {
                // The printer has already had the event; the window is not updated for it.
                case EventKind::Batch:
                    return;
                case EventKind::Listening:
                    live.address =
                        "listening on " + QString::fromUtf8(e.text.data(), int(e.text.size()));
                    break;
                case EventKind::Refusing:
                    live.address =
                        "refusing on " + QString::fromUtf8(e.text.data(), int(e.text.size()));
                    break;
                case EventKind::Connected:
                    clients[e.client.number] =
                        QString("client %1 (port %2)").arg(e.client.number).arg(e.client.port);
                    live.connection = connectionText();
                    break;
                case EventKind::Stalling:
                    clients[e.client.number] += " not read";
                    live.connection = connectionText();
                    break;
                case EventKind::HungUp:
                    live.connection = QString("hung up on client %1 (port %2)")
                                          .arg(e.client.number)
                                          .arg(e.client.port);
                    break;
                case EventKind::Disconnected:
                    clients.erase(e.client.number);
                    live.connection = connectionText();
                    break;
                case EventKind::Command:
                    live.lastString = QString::fromStdString(escapeBytes(e.bytes));
                    live.lastMeaning = QString::fromStdString(SimOutput::meaning(e));
                    break;
            }
            live.state = s;
            post(live);
        });
        // Queued, so that the quit runs in the window's thread, and waits for the loop if the
        // server ends before exec has started.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int rc = app.exec();
    // stop comes before join, which waits for run to return. The join cannot be left out: the
    // thread uses this function's locals by reference, and destroying a joinable std::thread ends
    // the program.
    server.stop();
    serving.join();
    // No update can be queued after the join, so delivering the waiting ones brings the window to
    // the final state.
    if (!snapshot.empty()) {
        QCoreApplication::sendPostedEvents();  // the last updates from the server thread
        if (!window.grab().save(QString::fromStdString(snapshot), "PNG")) return 1;
    }
    return rc;
}

}  // namespace vex::sim

/*
 * Runs the Qt window on the calling thread and the server on a second one. Each server event goes
 * to the printer, then updates a model owned by the server thread, and a copy of that model is
 * queued to the window. Closing the window stops the server, and a server that stops by itself
 * closes the window loop; both ways end in the same join.
 */
#include "SimView.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <thread>

#include "SimText.h"
#include "SimViewWidget.h"

namespace vex::sim {

bool ViewAvailable() {
    return true;
}

int RunView(int argc, char** argv, SimServer& server, Printer& printer,
            const std::string& snapshot) {
    QApplication app(argc, argv);
    SimViewWidget window;
    ViewModel model;
    model.address = QString("listening on %1").arg(QString::fromStdString(server.Address()));
    model.connection = "no panel";
    window.SetModel(model);
    window.resize(window.sizeHint());
    window.show();

    // The server runs on its own thread; each change reaches the window as a queued call, so
    // the window never blocks the socket and the socket never blocks the window.
    QPointer<SimViewWidget> target(&window);
    // The model is captured by value, so the server thread can change live again before the window
    // has handled this call.
    const auto post = [target](ViewModel m) {
        QMetaObject::invokeMethod(
            target.data(),
            [target, m]() {
                if (target) target->SetModel(m);
            },
            Qt::QueuedConnection);
    };
    ViewModel live = model;  // touched only on the server thread
    std::thread serving([&]() {
        server.Run([&](const Event& e, const DeviceState& s) {
            printer.OnEvent(e, s);
            switch (e.kind) {
                // A batch changes nothing shown, so after the printer has seen it the copy and the
                // post are skipped.
                case EventKind::Batch:
                    return;
                case EventKind::Listening:
                    // The text is a view without a promised terminator, so its length is passed
                    // along.
                    live.address =
                        "listening on " + QString::fromUtf8(e.text.data(), int(e.text.size()));
                    break;
                case EventKind::Refusing:
                    live.address =
                        "refusing on " + QString::fromUtf8(e.text.data(), int(e.text.size()));
                    break;
                case EventKind::Connected:
                    live.connection =
                        "panel " + QString::fromUtf8(e.text.data(), int(e.text.size()));
                    break;
                case EventKind::Stalling:
                    // Added to the text already there, so that stays visible.
                    live.connection += " (not reading)";
                    break;
                case EventKind::HungUp:
                    live.connection =
                        "hung up on " + QString::fromUtf8(e.text.data(), int(e.text.size()));
                    break;
                case EventKind::Disconnected:
                    live.connection = "no panel";
                    break;
                case EventKind::Command:
                    live.lastString = QString::fromStdString(EscapeBytes(e.bytes));
                    live.lastMeaning = QString::fromStdString(Printer::Meaning(e));
                    break;
            }
            live.state = s;
            post(live);
        });
        // Queued so that it also works when Run returns before exec has started; a quit made
        // before the loop runs would be lost.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int rc = app.exec();
    // After the window closes Run is still serving, so join would wait forever without this. The
    // join must come before the locals go, since the thread uses them by reference.
    server.Stop();
    serving.join();
    if (!snapshot.empty()) {
        QCoreApplication::sendPostedEvents();  // the last updates from the server thread
        // A failed save replaces the event loop's result with 1.
        if (!window.grab().save(QString::fromStdString(snapshot), "PNG")) return 1;
    }
    return rc;
}

}  // namespace vex::sim

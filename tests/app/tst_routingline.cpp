// The routing line over the pages' bottom strip: where it lies (over no control of any page or
// of the navigation), its font (the longest line the tables can give fits the window's width,
// also as painted), and its text after real presses on the pages against a loopback device,
// worked out from the bytes the device received.
#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "app/mainwindow.h"
#include "app/statusbar.h"
#include "model/devicemodel.h"
#include "model/routingline.h"
#include "pages/controlpage.h"
#include "pages/core/labels.h"
#include "pages/core/navtable.h"
#include "skin/skinbutton.h"
#include "tests/app/apptest.h"
#include "tests/support/loopbacklistener.h"

using namespace apptest;

namespace {

constexpr int kSignal = 1000, kOther = 1001, kPreview = 1002, kOutput = 1003, kSwitch = 1004,
              kAudio = 1005;

// The control of the page whose label (on one line) is `label`.
SkinButton* buttonLabelled(ControlPage* page, const QString& label) {
    for (const vex::ButtonDef& b : page->def().buttons)
        if (QString::fromStdString(vex::oneLine(b.label)) == label) return page->button(b.id);
    return nullptr;
}

// The line the model gives after the commands in `bytes` ("..!..!"), applied in order.
QString expectedLine(const std::string& bytes) {
    vex::model::DeviceModel model;
    std::size_t start = 0;
    for (std::size_t end = bytes.find('!'); end != std::string::npos;
         end = bytes.find('!', start)) {
        model.apply(std::string_view(bytes).substr(start, end + 1 - start));
        start = end + 1;
    }
    return QString::fromStdString(vex::model::routingLine(model));
}

QRect inWindow(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

}  // namespace

class TestRoutingLine : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<ScratchWorkingFolder>();
        QVERIFY(m_folder->isValid());
        m_device = std::make_unique<LoopbackListener>();
        QVERIFY(m_device->isListening());
        m_folder->writeOptionIni("127.0.0.1", m_device->port());
    }
    void cleanup() {
        QTRY_COMPARE(m_device->openCount(), 0);
        m_device.reset();
        m_folder.reset();
    }

    // The strip lies over the pages' bottom strip and the navigation column's, right above the
    // status bar, and covers none of their controls.
    void stripCoversNoControl() {
        auto window = startPanel();
        QVERIFY(window);
        QLabel* line = window->routingLine();
        QVERIFY(line);
        const QRect strip = line->geometry();
        QVERIFY(strip.height() <= 24);
        QCOMPARE(strip, QRect(0, 499 - strip.height(), 800, strip.height()));
        QCOMPARE(strip.bottom() + 1, window->statusBar()->geometry().top());
        QCOMPARE(window->statusBar()->geometry().bottom() + 1, window->height());
        int controls = 0;
        for (const vex::NavButtonDef& d : vex::navButtons()) {
            QVERIFY(!window->navButton(d.id)->geometry().intersects(strip));
            ControlPage* page = d.page ? window->pageForButton(d.id) : nullptr;
            if (page == nullptr) continue;
            QCOMPARE(page->geometry(), QRect(240, 0, 560, 499));
            for (QWidget* control : page->findChildren<QWidget*>()) {
                ++controls;
                QVERIFY2(!inWindow(control).intersects(strip),
                         qPrintable(QStringLiteral("%1: %2 at %3,%4 %5x%6")
                                        .arg(page->objectName(), control->accessibleName())
                                        .arg(inWindow(control).x())
                                        .arg(inWindow(control).y())
                                        .arg(control->width())
                                        .arg(control->height())));
            }
        }
        QVERIFY(controls > 0);
        // Above every page, shown or not.
        window->showPage(window->pageForButton(kSwitch));
        QCOMPARE(window->childAt(QPoint(500, strip.center().y())), line);
    }

    // The longest line the tables can give fits the window's width in the strip's font, in the
    // window's own font family; painted, no glyph reaches the strip's last two columns.
    void longestLineFits() {
        auto window = startPanel();
        QVERIFY(window);
        QLabel* line = window->routingLine();
        const QString longest = QString::fromStdString(vex::model::longestRoutingLine());
        const QFontMetrics metrics(line->font());
        const int ink =
            std::max(metrics.horizontalAdvance(longest), metrics.boundingRect(longest).right() + 1);
        qInfo("%s %d px: %d px of 800", qPrintable(line->font().family()),
              QFontInfo(line->font()).pixelSize(), ink);
        QCOMPARE(line->font().family(), window->font().family());
        QVERIFY(ink + 2 * MainWindow::kRoutingLineMargin <= 800);
        QVERIFY(metrics.height() <= line->height());

        line->setText(longest);
        const QImage image = line->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.width(), 800);
        const QRgb background = line->palette().color(QPalette::Window).rgb();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool isBackground = image.pixel(x, y) == background;
                if (x >= image.width() - 2) QVERIFY2(isBackground, qPrintable(QString::number(y)));
                if (!isBackground) ++inked;
            }
        }
        QVERIFY(inked > 0);
    }

    // With a large window font the line's font is fitted at start-up already, the largest size
    // in which the longest line fits, and stays so after a press.
    void fontFitsLargeWindowFonts_data() {
        QTest::addColumn<int>("pixels");  // the application's font
        QTest::newRow("20 px") << 20;
        QTest::newRow("48 px") << 48;
    }
    void fontFitsLargeWindowFonts() {
        QFETCH(int, pixels);
        const QFont appFont = QApplication::font();
        QFont large = appFont;
        large.setPixelSize(pixels);
        QApplication::setFont(large);
        const auto restore = qScopeGuard([&] { QApplication::setFont(appFont); });
        const QString longest = QString::fromStdString(vex::model::longestRoutingLine());
        const int room = 800 - 2 * MainWindow::kRoutingLineMargin;
        const auto inkAt = [&](int px) {
            QFont font = large;
            font.setPixelSize(px);
            return StatusBar::inkWidth(QFontMetrics(font), longest);
        };

        auto window = startPanel();
        QVERIFY(window);
        QLabel* line = window->routingLine();
        const int fitted = QFontInfo(line->font()).pixelSize();
        QVERIFY2(fitted < pixels, qPrintable(QString::number(fitted)));
        QVERIFY(inkAt(fitted) <= room);
        QVERIFY(inkAt(fitted + 1) > room);
        QCOMPARE(line->font().family(), window->font().family());

        QVERIFY(m_device->waitForAccepted(1));
        QTRY_COMPARE(window->paneText(0), kSuccess);
        QTest::mouseClick(window->navButton(kSwitch), Qt::LeftButton);
        SkinButton* effect =
            buttonLabelled(window->pageForButton(kSwitch), QStringLiteral("Fade-in Fade-out"));
        QVERIFY(effect);
        QTest::mouseClick(effect, Qt::LeftButton, {}, effect->rect().center());
        QTRY_VERIFY(line->text().contains(QLatin1String("effect Fade-in Fade-out")));
        QCOMPARE(QFontInfo(line->font()).pixelSize(), fitted);
    }

    // The quick fit test says what the ink width says, at every width around it: italic glyphs
    // that reach past their advance included.
    void inkFitsAgreesWithInkWidth_data() {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("italic");
        for (int px : {8, 11, 12, 20})
            for (bool italic : {false, true})
                QTest::addRow("%d px%s", px, italic ? " italic" : "") << px << italic;
    }
    void inkFitsAgreesWithInkWidth() {
        QFETCH(int, pixels);
        QFETCH(bool, italic);
        QFont font = QApplication::font();
        font.setPixelSize(pixels);
        font.setItalic(italic);
        const QFontMetrics metrics(font);
        const QStringList texts = {QString::fromStdString(vex::model::longestRoutingLine()),
                                   QStringLiteral("Local IP:255.255.255.255"),
                                   QStringLiteral("f"),
                                   QStringLiteral("ffff"),
                                   QStringLiteral("W/"),
                                   QString()};
        for (const QString& text : texts) {
            const int ink = StatusBar::inkWidth(metrics, text);
            for (int width : {ink - 10, ink - 1, ink, ink + 1, ink + 10})
                QVERIFY2(StatusBar::inkFits(metrics, text, width) == (ink <= width),
                         qPrintable(QStringLiteral("%1 in %2").arg(text).arg(width)));
        }
    }

    // Before anything was sent every output and the effect are "-".
    void nothingSentYet() {
        auto window = startPanel();
        QVERIFY(window);
        const QString none = QString::fromStdString(vex::model::routingLine({}));
        QCOMPARE(window->routingLine()->text(), none);
        QCOMPARE(window->routingText(), none);
        QVERIFY(none.contains(QLatin1String(" -")));
    }

    void linesAfterPresses_data() {
        QTest::addColumn<QList<int>>("pages");       // navigation button per press
        QTest::addColumn<QStringList>("presses");    // button labels
        QTest::addColumn<QStringList>("mentioned");  // what the line then names; none: unchanged
        QTest::newRow("Signal: audiovisual, MAIN, DVI")
            << QList<int>{kSignal, kSignal, kSignal} << QStringList{"audiovisual", "MAIN", "DVI"}
            << QStringList{"MAIN DVI"};
        QTest::newRow("Switch: an effect") << QList<int>{kSwitch} << QStringList{"Fade-in Fade-out"}
                                           << QStringList{"effect Fade-in Fade-out"};
        QTest::newRow("PREVIEW chosen, then the take")
            << QList<int>{kSignal, kSignal, kSignal, kOutput}
            << QStringList{"video", "PREVIEW", "VGA", "take"}
            << QStringList{"MAIN VGA", "PREVIEW VGA"};
        // Presses that route nothing leave the line as it was.
        QTest::newRow("Preview: grey border")
            << QList<int>{kPreview} << QStringList{"grey"} << QStringList{};
        QTest::newRow("Audio: MIC mute")
            << QList<int>{kAudio, kAudio} << QStringList{"MIC", "mute"} << QStringList{};
        QTest::newRow("Other: lock buttons")
            << QList<int>{kOther} << QStringList{"lock buttons"} << QStringList{};
    }
    void linesAfterPresses() {
        QFETCH(QList<int>, pages);
        QFETCH(QStringList, presses);
        QFETCH(QStringList, mentioned);
        auto window = startPanel();
        QVERIFY(window);
        QVERIFY(m_device->waitForAccepted(1));
        QTRY_COMPARE(window->paneText(0), kSuccess);
        const QString before = window->routingLine()->text();
        QSignalSpy changed(window.get(), &MainWindow::sentModelChanged);
        for (int i = 0; i < presses.size(); ++i) {
            ControlPage* page = window->pageForButton(pages[i]);
            if (!page->isVisible()) QTest::mouseClick(window->navButton(pages[i]), Qt::LeftButton);
            QVERIFY(page->isVisible());
            SkinButton* b = buttonLabelled(page, presses[i]);
            QVERIFY2(b, qPrintable(presses[i]));
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        }
        QTRY_VERIFY(changed.count() > 0);
        // As the device's bytes say, once they all arrived.
        QTRY_COMPARE(window->routingLine()->text(), expectedLine(m_device->bytes()));
        QCOMPARE(window->routingLine()->text(), window->routingText());
        QCOMPARE(window->routingLine()->text() != before, !mentioned.isEmpty());
        for (const QString& part : mentioned)
            QVERIFY2(window->routingLine()->text().contains(part),
                     qPrintable(window->routingLine()->text()));
    }

private:
    std::unique_ptr<ScratchWorkingFolder> m_folder;
    std::unique_ptr<LoopbackListener> m_device;
};

QTEST_MAIN(TestRoutingLine)
#include "tst_routingline.moc"

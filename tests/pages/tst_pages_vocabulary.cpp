// The whole command vocabulary of the six pages, from real mouse and key events on the page
// widgets to the bytes a loopback TCP listener receives through the device link, the pages' sink.
// The expected strings are typed here from the pages' command tables.
#include <QtTest>

#include "pages/controlpage.h"
#include "skin/skinslider.h"
#include "tests/pages/linkcapture.h"
#include "tests/pages/pagedriver.h"
#include "tests/pages/pagehost.h"

namespace {

// Linear search by exact name. An unknown name gives nullptr, which vocabulary() checks before
// use, so a mistyped page name in a row fails that row instead of being dereferenced.
const vex::PageDef* pageByName(const QString& name) {
    for (const vex::PageDef* p : vex::allPages())
        if (name == QLatin1String(p->name)) return p;
    return nullptr;
}

QStringList toList(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v) out << QString::fromStdString(s);
    return out;
}

// Keeps the part from the first '*' on, star included: "51*19!" gives "*19!". Without a star,
// indexOf() returns -1 and mid() returns the whole string, so a malformed command cannot equal a
// real suffix.
QString suffix(const QString& command) {
    return command.mid(command.indexOf('*'));
}

// The values must be streamed in the order and with the exact types of the addColumn() calls in
// vocabulary_data(), which is why the page name is converted to QString first. Leaving out
// positions means that no slider is checked.
void row(const char* tag, const char* page, const QStringList& actions, const QStringList& expected,
         const QStringList& positions = {}) {
    QTest::newRow(tag) << QString::fromLatin1(page) << actions << expected << positions;
}

// clang-format off
// Signal page: argument by input source and control selection, code by output source.
struct Selector { const char* id; const char* name; };
// The index in this array is also the index into Input::arg, so reordering the entries without the
// arg columns would change the expected commands.
const Selector kControl[3] = {{"1002", "audiovisual"}, {"1018", "video"}, {"1019", "audio"}};
struct Output { const char* id; const char* name; const char* code; };
const Output kOutputs[3] = {{"1021", "PREVIEW", "01"}, {"1022", "MAIN", "02"}, {"1020", "PIP", "03"}};
struct Input { const char* id; const char* name; const char* arg[3]; };
// The tens digit of an argument follows the control selection and the units digit the input. VGA
// is "07" for audiovisual, "17" for video and "27" for audio.
const Input kInputs[8] = {
    {"1010", "YPbPr 1", {"01", "11", "21"}},
    {"1011", "YPbPr 2", {"02", "12", "22"}},
    {"1012", "CV 1", {"03", "13", "23"}},
    {"1013", "CV 2", {"04", "14", "24"}},
    {"1008", "Y/C 1", {"05", "15", "25"}},
    {"1014", "Y/C 2", {"06", "16", "26"}},
    {"1015", "VGA", {"07", "17", "27"}},
    {"1016", "DVI", {"08", "18", "28"}},
};

// A button whose command does not depend on earlier clicks. Ids are unique only within a page:
// 1010 is an input on the signal page, "switch" on the output page and a transition on the switch
// page.
struct Fixed { const char* id; const char* name; const char* sends; };
const Fixed kOutputPage[] = {
    {"1025", "PIP", "01*06!"}, {"1026", "single screen", "02*06!"},
    {"1027", "dual screen", "03*06!"}, {"1028", "PIP to enlarge", "08*07!"},
    {"1029", "left picture to enlarge", "09*07!"},
    {"1030", "right picture to enlarge (shares 08*07!)", "08*07!"},
    {"1010", "switch", "01*07!"}, {"1011", "open", "02*07!"}, {"1012", "close", "03*07!"},
    {"1031", "take", "10*07!"}, {"1013", "blank", "06*07!"}, {"1014", "cancel blank", "07*07!"},
    {"1015", "frozen", "04*07!"}, {"1016", "cancel frozen", "05*07!"},
    {"1017", "800x600", "01*09!"}, {"1018", "1024x768", "02*09!"},
    {"1019", "1280x720", "03*09!"}, {"1020", "1280x1024", "04*09!"},
    {"1021", "1366x768", "05*09!"}, {"1022", "1400x1050", "06*09!"},
    {"1023", "1920x1080", "07*09!"}, {"1024", "default (shares 02*09!)", "02*09!"},
};
const Fixed kOtherPage[] = {
    {"1014", "lock buttons", "01*13!"}, {"1013", "cancel", "02*13!"},
    {"1016", "current status", "07*13!"}, {"1015", "erase memory", "03*13!"},
    {"1017", "projection", "04*13!"}, {"1018", "preview", "05*13!"},
    {"1019", "default", "06*13!"}, {"1020", "black", "08*13!"}, {"1021", "blue", "09*13!"},
};
// Code and id do not run in step through the whole table: 1017 sends 17, but 1022 sends 18, 1018
// sends 20 and 1021 sends 37. The codes therefore cannot be computed from the ids.
const Fixed kSwitchPage[] = {
    {"1008", "no transition effect", "09*14!"}, {"1009", "automatic revolving", "31*14!"},
    {"1010", "Left-right Cover", "10*14!"}, {"1011", "Right-left Cover", "11*14!"},
    {"1012", "Buttom-top Cover", "12*14!"}, {"1013", "Top-buttom Cover", "13*14!"},
    {"1014", "Topleft-downright Extend", "14*14!"}, {"1015", "Topright-downleft Extend", "15*14!"},
    {"1016", "Downleft-topright Extend", "16*14!"}, {"1017", "Downright-topleft Extend", "17*14!"},
    {"1022", "Zoom-in from Center", "18*14!"}, {"1019", "Horizontal extension from Center", "19*14!"},
    {"1018", "Vertical extension from Center", "20*14!"}, {"1020", "Fade-in Fade-out", "21*14!"},
    {"1021", "View Effect", "37*14!"},
};
// These commands end in "*14!" like those of the switch page, with codes 32 to 36, which that
// table does not use.
const Fixed kPreviewBorder[] = {
    {"1003", "border", "33*14!"}, {"1004", "no border", "32*14!"}, {"1005", "white", "36*14!"},
    {"1006", "grey", "35*14!"}, {"1007", "black", "34*14!"},
};
const Fixed kAudioMenu[] = {
    {"1026", "enter", "01*08!"}, {"1029", "exit", "05*08!"}, {"1028", "ok", "04*08!"},
    {"1027", "left", "02*08!"}, {"1030", "right", "03*08!"},
};
// Step buttons: the slider they move, where it ends up from 49, and at the end of the range.
struct Step { const char* id; const char* name; const char* sends; const char* slider;
              // endSet serves twice: the slider is put there before the click and must still be
              // there afterwards. Minus buttons use 0 and plus buttons 99.
              const char* after; const char* endSet; };
const Step kSteps[] = {
    {"1008", "H-SIZE minus", "20*20!", "1024", "48", "0"},
    {"1009", "H-SIZE plus", "21*20!", "1024", "50", "99"},
    {"1010", "V-SIZE minus", "30*20!", "1025", "48", "0"},
    {"1011", "V-SIZE plus", "31*20!", "1025", "50", "99"},
    {"1012", "H-POS minus", "00*20!", "1026", "48", "0"},
    {"1013", "H-POS plus", "01*20!", "1026", "50", "99"},
    {"1014", "V-POS minus", "10*20!", "1027", "48", "0"},
    {"1015", "V-POS plus", "11*20!", "1027", "50", "99"},
};
// Audio volume commands by button and audio target (MAIN, SOURCE, MIC).
const Selector kTargets[3] = {{"1019", "MAIN"}, {"1020", "SOURCE"}, {"1021", "MIC"}};
// sends is indexed by the position of the target in kTargets, so both must keep the order MAIN,
// SOURCE, MIC. Mute with SOURCE selected is sends[1], "86*11!".
struct Volume { const char* id; const char* name; const char* sends[3]; };
const Volume kVolumes[4] = {
    {"1023", "plus", {"84*10!", "84*11!", "84*12!"}},
    {"1022", "minus", {"85*10!", "85*11!", "85*12!"}},
    {"1025", "mute", {"86*10!", "86*11!", "86*12!"}},
    {"1024", "sound on", {"87*10!", "87*11!", "87*12!"}},
};
// clang-format on

}  // namespace

class VocabularyTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this once before the first data row. If opening fails, the rows are not run at
    // all.
    void initTestCase() { QVERIFY(m_capture.open()); }
    void cleanupTestCase() { m_capture.close(); }

    void vocabulary_data();
    void vocabulary();

private:
    // One link serves all rows, while the page host is built anew for each, so button and slider
    // state starts fresh but the connection does not.
    LinkCapture m_capture;
};

// Column names and types must match the QFETCH calls in vocabulary(), since QtTest looks the
// values up by name at run time.
void VocabularyTest::vocabulary_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected");   // "..." first: only the tail is fixed
    QTest::addColumn<QStringList>("positions");  // "ID=N" after the actions

    // Signal: every control selection x output source x input source.
    for (int c = 0; c < 3; ++c)
        for (const Output& o : kOutputs)
            for (const Input& in : kInputs) {
                const QByteArray tag =
                    QByteArray("signal ") + kControl[c].name + " " + o.name + " " + in.name;
                // The two-argument arg() fills both places in one pass. Video, MAIN and CV 2 give
                // arg[1] "14" and code "02", so "14*02!".
                const QString sends = QString("%1*%2!").arg(in.arg[c], o.code);
                row(tag, "signal",
                    {QString("click %1").arg(kControl[c].id), QString("click %1").arg(o.id),
                     QString("click %1").arg(in.id)},
                    {sends});
            }
    // An empty expected list is a real check: vocabulary() then requires that nothing at all was
    // sent.
    row("signal selectors alone send nothing", "signal",
        {"click 1002", "click 1018", "click 1019", "click 1020", "click 1021", "click 1022"}, {});
    // The signal page has no start-up selection. An input button stays silent until both a control
    // and an output have been chosen, and the next two rows each leave one of them out.
    row("signal input with nothing chosen sends nothing", "signal", {"click 1010"}, {});
    row("signal input with only video chosen sends nothing", "signal", {"click 1018", "click 1010"},
        {});
    row("signal input with only MAIN chosen sends nothing", "signal", {"click 1022", "click 1016"},
        {});
    // Sending does not clear the selections, so a second press repeats the command.
    row("signal video MAIN CV 2 twice", "signal",
        {"click 1018", "click 1022", "click 1013", "click 1013"}, {"14*02!", "14*02!"});
    // After the reselection, audio picks the third argument of CV 2, "24", and PIP gives "03", so
    // the same button now sends "24*03!".
    row("signal reselect then CV 2", "signal",
        {"click 1018", "click 1022", "click 1013", "click 1019", "click 1020", "click 1013"},
        {"14*02!", "24*03!"});
    row("signal last output selector wins", "signal",
        {"click 1002", "click 1021", "click 1022", "click 1016"}, {"08*02!"});
    row("signal double click VGA", "signal", {"click 1002", "click 1021", "dclick 1015"},
        {"07*01!", "07*01!"});

    // Output, Other, Switch: fixed strings.
    for (const Fixed& f : kOutputPage)
        row(QByteArray("output ") + f.name, "output", {QString("click %1").arg(f.id)}, {f.sends});
    row("output double click take", "output", {"dclick 1031"}, {"10*07!", "10*07!"});
    for (const Fixed& f : kOtherPage)
        row(QByteArray("other ") + f.name, "other", {QString("click %1").arg(f.id)}, {f.sends});
    row("other double click erase memory", "other", {"dclick 1015"}, {"03*13!", "03*13!"});
    for (const Fixed& f : kSwitchPage)
        row(QByteArray("switch ") + f.name, "switch", {QString("click %1").arg(f.id)}, {f.sends});
    row("switch double click Fade-in Fade-out", "switch", {"dclick 1020"}, {"21*14!", "21*14!"});

    // Switch slider 1023: 1 to 99, starts at 50, value = position, "*15!".
    row("switch speed left end", "switch", {"drag 1023 min"}, {"...", "01*15!", "01*15!"},
        {"1023=1"});
    // The final value is listed twice because the last move reports it and the release sends it
    // again. The leading "..." lets any number of earlier moves pass.
    row("switch speed right end", "switch", {"drag 1023 max"}, {"...", "99*15!", "99*15!"},
        {"1023=99"});
    row("switch speed to 5", "switch", {"drag 1023 5"}, {"...", "05*15!", "05*15!"}, {"1023=5"});
    // A key press makes a single move from 50 to 51, so the full output is known and no "..." is
    // needed. The value still goes out twice.
    row("switch speed key right", "switch", {"key 1023 Right"}, {"51*15!", "51*15!"}, {"1023=51"});
    row("switch speed key left", "switch", {"key 1023 Left"}, {"49*15!", "49*15!"}, {"1023=49"});
    // Home lands on 1, the lower end of this slider's range, so the value is "01" and not "00".
    row("switch speed key home", "switch", {"key 1023 Home"}, {"01*15!", "01*15!"}, {"1023=1"});

    // Preview: border buttons, step buttons with their slider, sliders.
    for (const Fixed& f : kPreviewBorder)
        row(QByteArray("preview ") + f.name, "preview", {QString("click %1").arg(f.id)}, {f.sends});
    row("preview double click black", "preview", {"dclick 1007"}, {"34*14!", "34*14!"});
    for (const Step& s : kSteps) {
        // The expected list is complete, so it also proves that the slider moves from 49 without
        // sending its own value command.
        row(QByteArray("preview step ") + s.name, "preview", {QString("click %1").arg(s.id)},
            {s.sends}, {QString("%1=%2").arg(s.slider, s.after)});
        // At the end of the range the slider cannot move, yet the button still sends its command.
        // Placing the slider with "set" must add nothing to the output.
        row(QByteArray("preview step at end ") + s.name, "preview",
            {QString("set %1 %2").arg(s.slider, s.endSet), QString("click %1").arg(s.id)},
            {s.sends}, {QString("%1=%2").arg(s.slider, s.endSet)});
    }
    // Both presses count: the slider goes from 49 through 50 to 51 and the command is sent twice.
    row("preview double click H-SIZE plus", "preview", {"dclick 1009"}, {"21*20!", "21*20!"},
        {"1024=51"});
    // 1024 H-SIZE and 1025 V-SIZE: value = position + 1; 1026 H-POS and 1027 V-POS: position.
    row("preview H-SIZE left end", "preview", {"drag 1024 min"}, {"...", "01*18!", "01*18!"},
        {"1024=0"});
    // Position 99 becomes 100, so two digits are a minimum width and not a fixed one.
    row("preview H-SIZE right end", "preview", {"drag 1024 max"}, {"...", "100*18!", "100*18!"},
        {"1024=99"});
    // Position 8 gives "09", which shows the added 1 and the leading zero together.
    row("preview H-SIZE to 8", "preview", {"drag 1024 8"}, {"...", "09*18!", "09*18!"}, {"1024=8"});
    row("preview V-SIZE left end", "preview", {"drag 1025 min"}, {"...", "01*19!", "01*19!"},
        {"1025=0"});
    row("preview V-SIZE right end", "preview", {"drag 1025 max"}, {"...", "100*19!", "100*19!"},
        {"1025=99"});
    row("preview V-SIZE to 8", "preview", {"drag 1025 8"}, {"...", "09*19!", "09*19!"}, {"1025=8"});
    row("preview H-POS left end", "preview", {"drag 1026 min"}, {"...", "00*16!", "00*16!"},
        {"1026=0"});
    row("preview H-POS right end", "preview", {"drag 1026 max"}, {"...", "99*16!", "99*16!"},
        {"1026=99"});
    // The same position gives "08" here, because the position sliders add nothing.
    row("preview H-POS to 8", "preview", {"drag 1026 8"}, {"...", "08*16!", "08*16!"}, {"1026=8"});
    row("preview V-POS left end", "preview", {"drag 1027 min"}, {"...", "00*17!", "00*17!"},
        {"1027=0"});
    row("preview V-POS right end", "preview", {"drag 1027 max"}, {"...", "99*17!", "99*17!"},
        {"1027=99"});
    row("preview V-POS to 8", "preview", {"drag 1027 8"}, {"...", "08*17!", "08*17!"}, {"1027=8"});
    row("preview H-SIZE key end", "preview", {"key 1024 End"}, {"100*18!", "100*18!"}, {"1024=99"});
    // Right moves the slider from 49 to 50, and the added 1 makes the value sent 51.
    row("preview V-SIZE key right", "preview", {"key 1025 Right"}, {"51*19!", "51*19!"},
        {"1025=50"});
    row("preview H-POS key home", "preview", {"key 1026 Home"}, {"00*16!", "00*16!"}, {"1026=0"});
    row("preview V-POS key left", "preview", {"key 1027 Left"}, {"48*17!", "48*17!"}, {"1027=48"});
    // The drag values must come first in the tail, because vocabulary() takes the suffix for the
    // earlier moves from its first entry. The step command "10*20!" comes last, with no further
    // "*17!" after it.
    row("preview step after drag sends no value", "preview", {"drag 1027 0", "click 1014"},
        {"...", "00*17!", "00*17!", "10*20!"}, {"1027=0"});

    // Audio: 4 volume buttons x 3 targets, the start-up target, the menu.
    for (const Volume& v : kVolumes) {
        // No target is clicked here, so the page must start with MAIN selected, which is column 0.
        row(QByteArray("audio start-up ") + v.name, "audio", {QString("click %1").arg(v.id)},
            {v.sends[0]});
        for (int t = 0; t < 3; ++t)
            row(QByteArray("audio ") + kTargets[t].name + " " + v.name, "audio",
                {QString("click %1").arg(kTargets[t].id), QString("click %1").arg(v.id)},
                {v.sends[t]});
    }
    row("audio selectors alone send nothing", "audio",
        {"click 1019", "click 1020", "click 1021", "dclick 1021", "dclick 1019"}, {});
    // The chosen target stays in force from one volume command to the next.
    row("audio source mute then sound on", "audio", {"click 1020", "click 1025", "click 1024"},
        {"86*11!", "87*11!"});
    row("audio double click plus", "audio", {"dclick 1023"}, {"84*10!", "84*10!"});
    for (const Fixed& f : kAudioMenu)
        row(QByteArray("audio ") + f.name, "audio", {QString("click %1").arg(f.id)}, {f.sends});
}

// Runs once per row: builds a host, shows the page, plays the actions, then compares the commands
// sent and the final slider positions. A failed check returns at once, so later checks may rely on
// earlier ones.
void VocabularyTest::vocabulary() {
    QFETCH(QString, page);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, positions);

    const vex::PageDef* def = pageByName(page);
    QVERIFY(def);
    PageHost host(&m_capture.link(), def);
    ControlPage* controlPage = host.page(*def);
    QVERIFY(controlPage);
    host.show();
    host.showPage(controlPage);
    host.activateWindow();
    // Key events need an active window, so the row waits here before any action is played.
    QVERIFY(QTest::qWaitForWindowActive(&host));
    QVERIFY(controlPage->isVisible());
    QCOMPARE(toList(m_capture.take()), QStringList());  // creating and showing sends nothing

    QString error;
    QVERIFY2(pagetest::runActions(controlPage, actions, &error), qPrintable(error));
    const QStringList sent = toList(m_capture.take());

    // The isEmpty() test must come first, since first() may not be called on an empty list.
    if (!expected.isEmpty() && expected.first() == "...") {
        // A drag: one value per reported position, then the final value again at the release.
        const QStringList tail = expected.mid(1);
        // Checked before the subtraction below, which would otherwise give a negative start index.
        QVERIFY2(sent.size() >= tail.size(), qPrintable(sent.join(' ')));
        QCOMPARE(sent.mid(sent.size() - tail.size()), tail);
        const QString tailSuffix = suffix(tail.first());
        // Commands before the tail. With four sent and a tail of two, the first two are checked by
        // suffix only, since their values depend on the positions passed on the way. Zero is
        // allowed, and the loop then does nothing.
        const int moves = sent.size() - tail.size();
        for (int i = 0; i < moves; ++i) QCOMPARE(suffix(sent[i]), tailSuffix);
    } else {
        // Exact match in content, order and number, so an extra or repeated command fails the row.
        QCOMPARE(sent, expected);
    }
    for (const QString& p : positions) {
        const QStringList kv = p.split('=');
        // "1024=48" splits into the slider id and the position expected after all actions.
        SkinSlider* s = controlPage->slider(kv[0].toInt());
        QVERIFY(s);
        QCOMPARE(s->sliderPosition(), kv[1].toInt());
    }
}

// Supplies main() with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(VocabularyTest)
#include "tst_pages_vocabulary.moc"

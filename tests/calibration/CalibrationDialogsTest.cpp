// The calibration dialogs: controls and their texts, every handler's effect on
// the calibration model and the texts shown, the file dialogs, and message
// boxes raised on a worker thread. Messages are collected through the
// message sink, so no box blocks a test unless the test shows one.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <climits>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <thread>

#include "calibration/CalibrationDlg.h"
#include "calibration/CalibrationFit.h"
#include "calibration/CalibrationLoSaDlg.h"
#include "calibration/CalibrationModel.h"
#include "calibration/MessageBoxSink.h"
#include "calibration/MessageSink.h"
#include "calibration/SyntheticCamera.h"

namespace {

// Finds a control by its number, which the dialogs set as the object name in decimal. The type
// must match too: a label looked up as a button gives null. Buttons are the default because they
// are looked up most.
template <typename Widget = QPushButton>
Widget* Control(QWidget& dialog, int id) {
  return dialog.findChild<Widget*>(QString::number(id));
}

// When the handler opens a modal dialog, this returns only after that dialog has closed. Whatever
// is to act on it must be arranged beforehand with OnNextModal.
void Click(QWidget& dialog, int id) { QTest::mouseClick(Control(dialog, id), Qt::LeftButton); }

QString Text(QWidget& dialog, int id) { return Control<QLabel>(dialog, id)->text(); }

QStringList Items(QWidget& dialog, int id) {
  QStringList items;
  const QComboBox* list = Control<QComboBox>(dialog, id);
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

// An item that is not in the list gives index -1, which clears the selection. The calculate test
// uses this with an empty string to have nothing selected.
void Select(QWidget& dialog, int id, const QString& item) {
  QComboBox* list = Control<QComboBox>(dialog, id);
  list->setCurrentIndex(list->findText(item));
}

// Runs `act` on the next modal dialog of type Dialog once it is open.
template <typename Dialog>
void OnNextModal(std::function<void(Dialog&)> act) {
  // The timer fires inside the event loop that the modal dialog runs, which is how the test gets
  // to act while its own call is still blocked. It must be started before that call, and what
  // `act` captures by reference must live until it has run.
  QTimer::singleShot(10, [act] {
    if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      act(*dialog);
    } else {
      // No dialog is open yet, or one of another type: tries again in 10 ms, for as long as events
      // are processed.
      OnNextModal<Dialog>(act);
    }
  });
}

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// fails.
std::string ReadFile(const QString& path) {
  std::ifstream in(path.toStdString());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr CameraTruth kTruth{800, 790, 0, 24, -16};
// The placeholder the matrix label holds until Calculate or Show replaces it, in the same layout
// of tabs and line breaks as the numbers.
const QString kMatrixResource = "Calculated calibration matrix\nk11\tk12\tk13\n0\tk22\tk23\n0\t0\t1";

}  // namespace

// Each test slot runs between init and cleanup, with a fresh directory as the current one, an
// empty message list and a newly reset model. The dialogs and the tests share that one model, so a
// test sets it up or reads it directly and works the controls by their numbers.
class CalibrationDialogsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  QString previous_;
  QStringList messages_;
  // Points to the model the dialogs work on as well; it is reset by assignment in init and not
  // deleted here.
  CalibrationModel* model_ = nullptr;

 private slots:
  // The order matters: the directory is changed before the model is reset, and the list is cleared
  // before the sink that fills it is installed.
  void init() {
    previous_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QDir::setCurrent(dir_->path());
    messages_.clear();
    SetMessageSink([this](const std::string& text) { messages_ << QString::fromStdString(text); });
    model_ = CreateCalibrationModel();
    *model_ = CalibrationModel();  // as the control thread creates it, in this test's directory
  }

  void cleanup() {
    // The sink from init holds a pointer to this object, so it must not stay installed after the
    // test.
    SetMessageSink(nullptr);
    // Leaves the temporary directory before it is deleted, as the process would otherwise stand in
    // a directory that no longer exists.
    QDir::setCurrent(previous_);
    dir_.reset();
  }

  void calibrationWindowControls() {
    CalibrationDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Calibration Window"));
    const QList<QPair<int, QString>> buttons{{1, "OK"},        {2, "Storno"},       {1021, "Real position"},
                                             {1025, "Rotate"}, {1030, "Calculate"}, {1034, "Load / Save"},
                                             {1035, "Show"}};
    for (const auto& [id, text] : buttons) QCOMPARE(Control(dialog, id)->text(), text);
    QVERIFY(Control(dialog, 1)->isDefault());
    const QList<QPair<int, QString>> texts{{1022, "Azimut"},          {1023, "Elevace"},    {1028, "Real AZ (°)"},
                                           {1029, "Real EL (°)"},     {1026, "0.0"},        {1027, "0.0"},
                                           {1031, "Non-initialized"}, {1032, "Init state"}, {1024, kMatrixResource}};
    for (const auto& [id, text] : texts) QCOMPARE(Text(dialog, id), text);
    QCOMPARE(Control<QLineEdit>(dialog, 1009)->text(), QStringLiteral("0"));
    QCOMPARE(Control<QLineEdit>(dialog, 1010)->text(), QStringLiteral("0"));
    // The order is part of the check: the first entries are the ones selected at the start, so the
    // lists stand at 25 and 7.
    QCOMPARE(Items(dialog, 1017), QStringList({"25", "36", "49", "9"}));
    QCOMPARE(Items(dialog, 1018), QStringList({"7", "5", "2", "6"}));
    QCOMPARE(Control<QComboBox>(dialog, 1017)->currentIndex(), 0);
    QCOMPARE(Control<QComboBox>(dialog, 1018)->currentIndex(), 0);
  }

  void loadSaveControls() {
    CalibrationLoSaDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Load / Save Configuration"));
    const QList<QPair<int, QString>> buttons{{1, "OK"},      {2, "Storno"},    {1039, "Load"},
                                             {1044, "Save"}, {1037, "Select"}, {1038, "Select"}};
    for (const auto& [id, text] : buttons) QCOMPARE(Control(dialog, id)->text(), text);
    QCOMPARE(Text(dialog, 1042), QStringLiteral("Load Calibration File"));
    QCOMPARE(Text(dialog, 1043), QStringLiteral("Save Calibration into File"));
    // The lookup is by number and type, so a null pointer means the edit is missing or is not a
    // line edit.
    QVERIFY(Control<QLineEdit>(dialog, 1040) && Control<QLineEdit>(dialog, 1041));
  }

  void realPositionEchoesTheEdits_data() {
    QTest::addColumn<QString>("azimuth");
    QTest::addColumn<QString>("elevation");
    QTest::addColumn<QString>("azimuthText");
    QTest::addColumn<QString>("elevationText");
    QTest::newRow("whole numbers") << "12"
                                   << "-7"
                                   << "12"
                                   << "-7";
    // The text must be a whole number in full: "12.5" gives 0, not 12.
    QTest::newRow("no whole number gives 0") << "12.5"
                                             << "abc"
                                             << "0"
                                             << "0";
  }

  // The edits are set first and the labels read after the click, since it is the button that
  // carries the values over.
  void realPositionEchoesTheEdits() {
    QFETCH(QString, azimuth);
    QFETCH(QString, elevation);
    CalibrationDlg dialog;
    Control<QLineEdit>(dialog, 1009)->setText(azimuth);
    Control<QLineEdit>(dialog, 1010)->setText(elevation);
    Click(dialog, 1021);
    QTEST(Text(dialog, 1026), "azimuthText");
    QTEST(Text(dialog, 1027), "elevationText");
  }

  void listsSetTheirValues() {
    CalibrationDlg dialog;
    Select(dialog, 1017, "9");
    QCOMPARE(dialog.GridValue(), 9);
    Select(dialog, 1018, "6");
    QCOMPARE(dialog.ModelValue(), 6);
  }

  // The dialog's own value follows the list to 49, while the model keeps the 9 of the first click.
  // A grid size that changed in the middle of a walk would no longer match the points already
  // taken.
  void onlyTheFirstRotateRecordsTheGridSize() {
    CalibrationDlg dialog;
    Select(dialog, 1017, "9");
    Click(dialog, 1025);
    QCOMPARE(Text(dialog, 1031), QStringLiteral("Le MUF"));
    Select(dialog, 1017, "49");
    Click(dialog, 1025);
    QCOMPARE(dialog.GridValue(), 49);
    QCOMPARE(model_->gridPoints, 9);
    QVERIFY(model_->gridPointsSet);
    QVERIFY(messages_.isEmpty());
  }

  void calculate_data() {
    QTest::addColumn<bool>("measured");
    QTest::addColumn<QString>("model");  // "" selects nothing
    QTest::addColumn<int>("fitted");
    QTest::newRow("model 7") << true << "7" << 7;
    QTest::newRow("model 2") << true << "2" << 2;
    // The stored code and the fitted model differ here: an empty selection is stored as 0, and the
    // fit then runs model 5.
    QTest::newRow("nothing selected runs 5") << true << "" << 5;
    QTest::newRow("no measurement file") << false << "5" << 5;
  }

  // Checks the dialog against a second run of the same fit instead of against fixed numbers, then
  // checks the label against that result.
  void calculate() {
    QFETCH(bool, measured);
    QFETCH(QString, model);
    QFETCH(int, fitted);
    // Must come before the click, which reads the file. Without it the test's directory is empty
    // and the fit has no data.
    if (measured) WriteSyntheticRun(kTruth, 25, 0.0, 0.5, 12.5);
    CalibrationDlg dialog;
    Select(dialog, 1018, model);
    Click(dialog, 1030);

    // The dialog's fit run again on the same file (the fit is deterministic), its messages set aside.
    const QStringList said = messages_;
    CalibrationResult r;
    std::ostringstream fitLines;
    // Keeps the lines of the repeated fit out of the test's output. The old buffer has to be put
    // back before fitLines goes out of scope, so no check that could return early may stand
    // between the two swaps.
    std::streambuf* const cerr = std::cerr.rdbuf(fitLines.rdbuf());
    Calibrate(model_->modelCode, r);
    std::cerr.rdbuf(cerr);
    // Drops what the second run reported, so that the checks below see only the messages of the
    // click.
    messages_ = said;
    QCOMPARE(r.modelCode, fitted);
    QCOMPARE(model_->modelCode, model.toInt());  // the code as read from the list
    QCOMPARE(model_->k11(), r.k11);
    QCOMPARE(model_->k22(), r.k22);
    QCOMPARE(model_->k12(), r.k12);
    QCOMPARE(model_->k13(), r.k13);
    QCOMPARE(model_->k23(), r.k23);
    QCOMPARE(model_->factorValid, r.factorValid);
    QCOMPARE(model_->zoomValue, r.zoomValue);
    // The label shows whole numbers, cut toward zero by the casts. The order is by matrix row, so
    // k12 comes before k22.
    const QString shown =
        QString::asprintf("%d\t%d\t%d\n0\t%d\t%d\n0\t0\t1", int(r.k11), int(r.k12), int(r.k13), int(r.k22), int(r.k23));
    QCOMPARE(Text(dialog, 1024), shown);
    if (measured) {
      QVERIFY(messages_.isEmpty());
      // Comparing the two runs only shows that they agree; this ties the fit to the camera the
      // data was made from, within 2 percent.
      QVERIFY(std::abs(r.k11 - kTruth.fx) < 0.02 * kTruth.fx);
      // Model 2 leaves k12, k13 and k23 at 0, so only the two diagonal values remain.
      if (fitted == 2) QVERIFY(shown.endsWith("\t0\t0\n0\t" + QString::number(int(r.k22)) + "\t0\n0\t0\t1"));
    } else {
      // A failed fit reports twice, first that the file did not open and then that the
      // minimization failed, and it still replaces the label with a matrix of zeros.
      QCOMPARE(messages_,
               QStringList({"Selhalo otevreni souboru", "Selhala minimalizace.\nNELZE nacist soubor s daty!!!"}));
      QCOMPARE(shown, QStringLiteral("0\t0\t0\n0\t0\t0\n0\t0\t1"));
    }
  }

  // Fractions are cut and not rounded: 352.9 shows 352, -3.7 shows -3 and -16.5 shows -16.
  // Converting NaN or a value beyond int is undefined in C++, so the dialog has to catch these
  // first and shows -1 for them.
  void show_data() {
    QTest::addColumn<double>("k11");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("text");
    QTest::newRow("before any fit or load") << -1.0 << -1.0 << "-1\t-1\t-1\n0\t-1\t-1\n0\t0\t1\nZoom:\t-1\n";
    QTest::newRow("truncated toward zero") << 352.9 << 12.5 << "352\t-3\t24\n0\t350\t-16\n0\t0\t1\nZoom:\t12\n";
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 12.5
                         << "-1\t-3\t24\n0\t350\t-16\n0\t0\t1\nZoom:\t12\n";
    QTest::newRow("beyond int") << 1e10 << -1e12 << "-1\t-3\t24\n0\t350\t-16\n0\t0\t1\nZoom:\t-1\n";
  }

  void show() {
    QFETCH(double, k11);
    QFETCH(double, zoom);
    // A k11 of -1 marks the row that keeps the freshly reset model, where every entry still shows
    // -1. SetMatrix takes k11, k22, k12, k13 and k23, in that order.
    if (k11 != -1.0) model_->SetMatrix(k11, 350.2, -3.7, 24.99, -16.5);
    model_->zoomValue = zoom;
    CalibrationDlg dialog;
    Click(dialog, 1035);
    QTEST(Text(dialog, 1024), "text");
  }

  // OK accepts decimals, unlike Real position, which takes whole numbers only: 12.5 passes here.
  // An angle beyond 359 either way and a text that is no number have different messages.
  void okChecksTheAngles_data() {
    QTest::addColumn<QString>("azimuth");
    QTest::addColumn<QString>("elevation");
    QTest::addColumn<QString>("message");
    QTest::newRow("in range") << "-359"
                              << "12.5"
                              << "";
    QTest::newRow("azimuth beyond") << "400"
                                    << "0"
                                    << "Please enter a number between -359 and 359.";
    QTest::newRow("elevation not a number") << "0"
                                            << "abc"
                                            << "Please enter a number.";
  }

  void okChecksTheAngles() {
    QFETCH(QString, azimuth);
    QFETCH(QString, elevation);
    QFETCH(QString, message);
    CalibrationDlg dialog;
    // Shown first, so that the checks on visibility can tell a dialog that closed from one that
    // stayed open.
    dialog.show();
    Control<QLineEdit>(dialog, 1009)->setText(azimuth);
    Control<QLineEdit>(dialog, 1010)->setText(elevation);
    Click(dialog, 1);
    // An empty message stands for acceptance: the dialog closes and the values can be read from
    // it. Otherwise it stays open for a correction.
    if (message.isEmpty()) {
      QVERIFY(messages_.isEmpty());
      QVERIFY(!dialog.isVisible());
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QCOMPARE(dialog.Azimuth(), azimuth.toDouble());
      QCOMPARE(dialog.Elevation(), elevation.toDouble());
    } else {
      QCOMPARE(messages_, QStringList{message});
      QVERIFY(dialog.isVisible());
    }
  }

  void loadSaveOpensModally() {
    CalibrationDlg dialog;
    dialog.show();
    QString title;
    // Rejecting the inner dialog is what lets the click below return.
    OnNextModal<CalibrationLoSaDlg>([&title](CalibrationLoSaDlg& d) {
      title = d.windowTitle();
      d.reject();
    });
    Click(dialog, 1034);
    QCOMPARE(title, QStringLiteral("Load / Save Configuration"));
  }

  void saveThenLoad() {
    CalibrationLoSaDlg dialog;
    model_->SetMatrix(800.5, 790.25, 0, 24, -16);
    model_->zoomValue = 12.5;
    model_->modelCode = 7;
    model_->factorValid = 1;
    model_->gridPoints = 25;
    const QString path = dir_->filePath("calibration.txt");
    Control<QLineEdit>(dialog, 1041)->setText(path);
    Click(dialog, 1044);
    QCOMPARE(messages_, QStringList{"Data was succesfuly saved"});
    // The record starts with the values in the order SetMatrix takes them and ends with zoom 12.5,
    // model 7, factor flag 1 and grid 25. The load reads the same layout, so the order cannot
    // change on one side alone.
    QCOMPARE(ReadFile(path), std::string("800.5 790.25 0 24 -16 0 12.5 7 1 25 \n"));

    // A file of several records loads its first.
    std::ofstream(path.toStdString(), std::ios::app) << "1 2 3 4 5 6 7 8 9 10 \n";
    // Overwrites the matrix, so that the values of k11 and k22 checked below can only come from
    // the file.
    model_->SetMatrix(-1, -1, -1, -1, -1);
    messages_.clear();
    Control<QLineEdit>(dialog, 1040)->setText(path);
    Click(dialog, 1039);
    QCOMPARE(messages_, QStringList{"Data was succesfuly loaded"});
    QCOMPARE(model_->k11(), 800.5);
    QCOMPARE(model_->k22(), 790.25);
    QCOMPARE(model_->zoomValue, 12.5);
  }

  void aFailedLoadShowsOnlyTheModelsMessage() {
    CalibrationLoSaDlg dialog;
    // The record has all ten fields but a k11 of 0, which is enough to refuse it. The relative
    // name is found because init made the temporary directory the current one.
    std::ofstream("zero.txt") << "0 790 0 24 -16 0 12.5 7 1 25 \n";
    model_->SetMatrix(1, 2, 3, 4, 5);
    Control<QLineEdit>(dialog, 1040)->setText("zero.txt");
    Click(dialog, 1039);
    QCOMPARE(messages_, QStringList{"FILE DOES NOT EXISTS\nOR\nBAD INPUT DATA FORMAT.\nPlease check it ;)."});
    // A refused record leaves the matrix as it was, with no part of it taken over.
    QCOMPARE(model_->k11(), 1.0);
  }

  void selectProposesAndTakesAFile_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("choose");
    QTest::newRow("input, cancelled") << 1037 << 1040 << "Select Input File..." << false;
    QTest::newRow("input, chosen") << 1037 << 1040 << "Select Input File..." << true;
    QTest::newRow("output, chosen") << 1038 << 1041 << "Select Output File..." << true;
  }

  // Select opens a file dialog from inside the click, so the lambda does the choosing or
  // cancelling. Its captures by reference stay valid, as the click returns only after the dialog
  // has closed.
  void selectProposesAndTakesAFile() {
    QFETCH(int, button);
    QFETCH(int, edit);
    QFETCH(QString, title);
    QFETCH(bool, choose);
    const QString chosen = dir_->filePath("chosen.txt");
    // The file exists beforehand, so that it can also be picked as an input file.
    std::ofstream(chosen.toStdString()) << "1 1 0 0 0 0 1 5 1 9 \n";
    CalibrationLoSaDlg dialog;
    dialog.show();
    Control<QLineEdit>(dialog, edit)->setText("proposed.txt");
    QString seenTitle;
    QStringList filters;
    OnNextModal<QFileDialog>([&](QFileDialog& files) {
      seenTitle = files.windowTitle();
      filters = files.nameFilters();
      if (choose) {
        // The dialog does not overwrite a name being typed: while its name
        // edit has the focus (as it may by now), selectFile changes nothing.
        if (QWidget* typing = files.focusWidget()) typing->clearFocus();
        files.selectFile(chosen);
        // QFileDialog::accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(&files, "accept");
      } else {
        files.reject();
      }
    });
    Click(dialog, button);
    QCOMPARE(seenTitle, title);
    QCOMPARE(filters, QStringList({"Text Files (*.txt *.m *.out)", "All Files (*)"}));
    // Cancelling must leave the text that was there, and choosing replaces it with the full path.
    QCOMPARE(Control<QLineEdit>(dialog, edit)->text(), choose ? chosen : QStringLiteral("proposed.txt"));
    QVERIFY(messages_.isEmpty());
  }

  // A box raised on a worker is shown on the GUI thread; the worker waits for it.
  void workerMessageWaitsForTheBox() {
    // Replaces the collecting sink of init with the one that shows boxes. The function tells a
    // waiting worker whether to give up, and here it says no each time.
    SetMessageSink(MessageBoxSink([] { return false; }));
    // Atomic because the worker writes it while the GUI thread reads it.
    std::atomic<bool> returned{false};
    QString text;
    bool waited = false;
    OnNextModal<QMessageBox>([&](QMessageBox& box) {
      text = box.text();
      // Gives a worker that did not wait the time to return and set the flag. The flag is read
      // before the box is accepted, since the worker may go on right after that.
      QTest::qWait(100);
      waited = !returned;
      box.accept();
    });
    std::thread worker([&returned] {
      ShowMessage("Can't create folder.\nPlease control your rights for this.");
      returned = true;
    });
    // Keeps the event loop running until the worker is done. A join at this point would block the
    // very thread that has to show the box, and neither side could go on.
    QTRY_VERIFY(returned);
    worker.join();
    QCOMPARE(text, QStringLiteral("Can't create folder.\nPlease control your rights for this."));
    QVERIFY(waited);
  }

  // A worker asked to stop gives up waiting; a box it gave up is never shown.
  void aWorkerThatGivesUpDoesNotWait() {
    // Already set when the worker starts, so it gives up at its first look.
    std::atomic<bool> stop{true};
    SetMessageSink(MessageBoxSink([&stop] { return stop.load(); }));
    // Joining without running the event loop works only because the worker does not wait; if it
    // did, the test would hang here.
    std::thread([] { ShowMessage("never shown"); }).join();
    // Runs the event loop, so a box still waiting in the queue would come up now and be found by
    // the check that follows.
    QTest::qWait(100);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
  }
};

QTEST_MAIN(CalibrationDialogsTest)
#include "CalibrationDialogsTest.moc"

#include "bridge/office_key.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "bridge/answer.h"
#include "bridge/office_process.h"
#include "engine/errors.h"

namespace zerdan::bridge {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const char* const kCaption = "Расчёт";
// The last two letters are the Cyrillic О and К.
const char* const kPrompt = "Введите выражение и нажмите \u041E\u041A";
const char* const kWaitText = "Ожидание LibreOffice Calc…";
const char* const kCancelText = "Отмена";
constexpr int kMaxExpressionLength = 255;
constexpr milliseconds kProgressDelay{500};

// One call into the office on a thread of its own, so the window keeps painting and the wait
// can be bounded. A call that outlives the wait finishes on its own: it holds what it uses.
template <class R>
class Job {
 public:
  template <class F>
  static std::shared_ptr<Job> Run(F work) {
    auto job = std::make_shared<Job>();
    try {
      std::thread([job, work = std::move(work)]() mutable {
        std::optional<R> value;
        std::string error;
        try {
          value.emplace(work());
        } catch (const std::exception& e) {
          error = e.what();
        } catch (...) {
          error = "unknown failure";
        }
        job->Finish(std::move(value), std::move(error));
      }).detach();
    } catch (const std::system_error& e) {
      job->Finish(std::nullopt, e.what());
    }
    return job;
  }

  bool WaitFor(milliseconds time) {
    std::unique_lock lock(mutex_);
    return ready_.wait_for(lock, time, [this] { return done_; });
  }
  // Only after WaitFor gave true.
  std::optional<R>& Value() { return value_; }
  const std::string& Error() const { return error_; }

 private:
  void Finish(std::optional<R> value, std::string error) {
    {
      std::lock_guard lock(mutex_);
      value_ = std::move(value);
      error_ = std::move(error);
      done_ = true;
    }
    ready_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  bool done_ = false;
  std::optional<R> value_;
  std::string error_;
};

enum class Outcome { Done, Failed, GaveUp };

// The busy cursor while the office works, and past half a second a small modal progress box
// with a way out. Waits keep the event loop running; until the box shows, user input waits.
class Busy {
 public:
  explicit Busy(QWidget* owner) : owner_(owner) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    clock_.start();
  }
  ~Busy() {
    delete progress_.data();
    QGuiApplication::restoreOverrideCursor();
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

  bool Cancelled() const { return cancelled_; }

  template <class R>
  Outcome Wait(Job<R>& job, Clock::time_point deadline) {
    for (;;) {
      if (job.WaitFor(milliseconds(5))) return job.Value() ? Outcome::Done : Outcome::Failed;
      if (cancelled_ || Clock::now() >= deadline) return Outcome::GaveUp;
      if (!progress_ && clock_.elapsed() >= kProgressDelay.count()) ShowProgress();
      QCoreApplication::processEvents(progress_ ? QEventLoop::AllEvents
                                                : QEventLoop::ExcludeUserInputEvents);
    }
  }

 private:
  void ShowProgress() {
    progress_ = new QProgressDialog(QString::fromUtf8(kWaitText), QString::fromUtf8(kCancelText), 0,
                                    0, owner_);
    progress_->setObjectName("spreadsheetProgress");
    progress_->setWindowTitle(QString::fromUtf8(kCaption));
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    QObject::connect(progress_.data(), &QProgressDialog::canceled, [this] { cancelled_ = true; });
    progress_->show();
  }

  QWidget* owner_;
  QElapsedTimer clock_;
  QPointer<QProgressDialog> progress_;
  bool cancelled_ = false;
};

// The input box: the text exactly as typed on OK, the empty text otherwise.
std::string AskExpression(QWidget* owner) {
  QInputDialog dialog(owner);
  dialog.setObjectName("spreadsheetInput");
  dialog.setWindowTitle(QString::fromUtf8(kCaption));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setLabelText(QString::fromUtf8(kPrompt));
  dialog.setTextValue(QString());
  dialog.setOkButtonText("OK");
  dialog.setCancelButtonText(QString::fromUtf8(kCancelText));
  if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(kMaxExpressionLength);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.textValue().toStdString();
}

class OfficeSpreadsheetKey final : public SpreadsheetKey {
 public:
  explicit OfficeSpreadsheetKey(OfficeKeySettings settings) : settings_(std::move(settings)) {}

  ~OfficeSpreadsheetKey() override { JoinReapers(); }

  std::optional<Number> Press(QWidget* owner) override {
    // An office that a previous press asked to quit may still serve the pipe for a moment.
    JoinReapers();
    // Step 1 begins: an office must be installed and the module that speaks to it must load;
    // otherwise the press fails at once, before the input box.
    if (access(settings_.office_program.c_str(), X_OK) != 0) return std::nullopt;
    OfficeClient* client = LoadOfficeClient(settings_.module_paths, settings_.office_dir);
    if (!client) return std::nullopt;

    // Our office serving our pipe, or a new one that boots while the input box is open.
    const std::string pipe_path = OfficePipePath(settings_.pipe_name);
    std::shared_ptr<OfficeProcess> started;
    pid_t found = 0;
    PipeProbe probe = ProbeOfficePipe(pipe_path);
    switch (probe.state) {
      case PipeState::Refused:
        return std::nullopt;
      case PipeState::Ours:
        found = probe.peer;
        break;
      case PipeState::Stale:
        unlink(pipe_path.c_str());
        [[fallthrough]];
      case PipeState::Absent:
        try {
          started = OfficeProcess::Start(settings_.office_program, settings_.pipe_name, TempRoot());
        } catch (const OfficeError&) {
          return std::nullopt;
        }
        break;
    }
    const auto link_deadline =
        Clock::now() + (started ? settings_.start_limit : settings_.call_limit);
    auto connect = Job<std::shared_ptr<OfficeLink>>::Run(
        [client, started, name = settings_.pipe_name, link_deadline] {
          if (started) started->WaitUntilServing(link_deadline);
          return std::shared_ptr<OfficeLink>(client->Connect(name));
        });

    // Step 2.
    const std::string expression = AskExpression(owner);

    Busy busy(owner);
    // Ends a press that cannot go on. An office we started is killed and reaped whatever
    // happened; one we found (a private office of this user on our pipe) only when it hangs.
    auto give_up = [&](Outcome outcome) {
      if (started)
        started->Kill();
      else if (outcome == Outcome::GaveUp && found > 0 && found != getpid())
        kill(found, SIGKILL);
    };
    if (Outcome linked = busy.Wait(*connect, link_deadline); linked != Outcome::Done) {
      give_up(linked);
      return std::nullopt;
    }
    std::shared_ptr<OfficeLink> link = std::move(*connect->Value());

    // Steps 3 and 4.
    auto evaluate =
        Job<OfficeAnswer>::Run([link, expression] { return link->Evaluate(expression); });
    std::optional<Number> value;
    switch (busy.Wait(*evaluate, Clock::now() + settings_.call_limit)) {
      case Outcome::Done:
        value = NumberOfAnswer(*evaluate->Value(), QLocale());
        break;
      case Outcome::Failed:
        break;
      case Outcome::GaveUp:
        give_up(Outcome::GaveUp);
        return std::nullopt;
    }
    if (settings_.after_evaluate) settings_.after_evaluate();

    // Step 7: ask the office to quit, and release the link (on the job's thread, as it ends).
    auto quit = Job<bool>::Run([link = std::move(link)]() mutable {
      link->Quit();
      link.reset();
      return true;
    });
    Outcome ended = busy.Wait(*quit, Clock::now() + settings_.call_limit);
    if (ended != Outcome::Done) {
      give_up(ended);
      std::string why = ended == Outcome::Failed ? quit->Error()
                        : busy.Cancelled()       ? "the wait for it was cancelled"
                                                 : "it did not answer in time";
      throw Exception("LibreOffice Calc did not quit: " + why);
    }
    // The office ends by itself now; reap it and remove its profile without holding up the window.
    if (started)
      reapers_.emplace_back([started, limit = settings_.exit_limit] { started->Finish(limit); });
    return value;
  }

 private:
  void JoinReapers() {
    if (reapers_.empty()) return;
    if (QGuiApplication::instance()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    for (auto& reaper : reapers_) reaper.join();
    reapers_.clear();
    if (QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
  }

  std::filesystem::path TempRoot() const {
    if (!settings_.temp_root.empty()) return settings_.temp_root;
    std::error_code error;
    auto root = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : root;
  }

  OfficeKeySettings settings_;
  std::vector<std::thread> reapers_;
};

std::string ExecutableDir() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.parent_path().string();
}

}  // namespace

OfficeKeySettings DefaultOfficeKeySettings() {
  OfficeKeySettings settings;
  settings.office_dir = ZERDAN_OFFICE_PROGRAM_DIR;
  settings.office_program = settings.office_dir + "/soffice.bin";
  std::string dir = ExecutableDir();
  if (!dir.empty()) {
    settings.module_paths.push_back(dir + "/zerdan-uno.so");
    settings.module_paths.push_back(dir + "/../" ZERDAN_MODULE_LIBDIR "/zerdan-uno.so");
  }
  return settings;
}

std::unique_ptr<SpreadsheetKey> MakeOfficeSpreadsheetKey(OfficeKeySettings settings) {
  return std::make_unique<OfficeSpreadsheetKey>(std::move(settings));
}

std::unique_ptr<SpreadsheetKey> MakeOfficeSpreadsheetKey() {
  return MakeOfficeSpreadsheetKey(DefaultOfficeKeySettings());
}

OfficeClient* LoadOfficeClient(const std::vector<std::string>& module_paths,
                               const std::string& office_dir) {
  static std::mutex mutex;
  static std::map<std::string, OfficeClient*> clients;
  std::lock_guard lock(mutex);
  for (const auto& path : module_paths) {
    if (auto it = clients.find(path); it != clients.end()) return it->second;
    // Never closed: the office's runtime does not expect to be unloaded.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) continue;
    auto entry = reinterpret_cast<OfficeClientEntry>(dlsym(module, kOfficeClientEntryName));
    OfficeClient* client = entry ? entry(office_dir.c_str()) : nullptr;
    if (client) {
      clients.emplace(path, client);
      return client;
    }
  }
  return nullptr;
}

}  // namespace zerdan::bridge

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
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "bridge/answer.h"
#include "bridge/formula_text.h"
#include "bridge/office_process.h"
#include "widgets/modal_box.h"

namespace zerdan::bridge {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const char* const kCaption = "Расчёт";
// The last two letters are the Cyrillic О and К.
const char* const kPrompt = "Введите выражение и нажмите \u041E\u041A";
const char* const kWaitText = "Ожидание LibreOffice Calc…";
const char* const kCancelText = "Отмена";
const char* const kQuitRefused = "Не удалось закрыть LibreOffice Calc";
const char* const kQuitTimedOut = "LibreOffice Calc не закрылся вовремя";
constexpr int kMaxExpressionLength = 255;
constexpr milliseconds kProgressDelay{500};
// How long an office whose quit failed may take to show that it has gone.
constexpr milliseconds kGoneGrace{300};

// The calls into the office that run now, so the key can let them end before it goes.
struct Flights {
  std::mutex mutex;
  std::condition_variable landed;
  int count = 0;
};

// One call into the office on a thread of its own, so the window keeps painting and the wait
// can be bounded. A call that outlives the wait finishes on its own: it holds what it uses.
template <class R>
class Job {
 public:
  template <class F>
  static std::shared_ptr<Job> Run(const std::shared_ptr<Flights>& flights, F work) {
    auto job = std::make_shared<Job>();
    {
      std::lock_guard lock(flights->mutex);
      ++flights->count;
    }
    try {
      std::thread([job, flights, work = std::move(work)]() mutable {
        std::optional<R> value;
        std::string error;
        bool gone = false;
        try {
          value.emplace(work());
        } catch (const OfficeGone& e) {
          error = e.what();
          gone = true;
        } catch (const std::exception& e) {
          error = e.what();
        } catch (...) {
          error = "unknown failure";
        }
        job->Finish(std::move(value), std::move(error), gone);
        std::lock_guard lock(flights->mutex);
        --flights->count;
        flights->landed.notify_all();
      }).detach();
    } catch (const std::system_error& e) {
      job->Finish(std::nullopt, e.what(), false);
      std::lock_guard lock(flights->mutex);
      --flights->count;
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
  bool Gone() const { return gone_; }

 private:
  void Finish(std::optional<R> value, std::string error, bool gone) {
    {
      std::lock_guard lock(mutex_);
      value_ = std::move(value);
      error_ = std::move(error);
      gone_ = gone;
      done_ = true;
    }
    ready_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  bool done_ = false;
  bool gone_ = false;
  std::optional<R> value_;
  std::string error_;
};

using LinkJob = Job<std::shared_ptr<OfficeLink>>;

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
    // A screen reader names the bar by what is awaited.
    if (auto* bar = progress_->findChild<QProgressBar*>())
      bar->setAccessibleName(QString::fromUtf8(kWaitText));
    progress_->setWindowTitle(QString::fromUtf8(kCaption));
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    QObject::connect(progress_.data(), &QProgressDialog::canceled, [this] { cancelled_ = true; });
    widgets::PrepareModalBox(*progress_);
    progress_->show();
  }

  QWidget* owner_;
  QElapsedTimer clock_;
  QPointer<QProgressDialog> progress_;
  bool cancelled_ = false;
};

// The input box: the text exactly as typed on OK, the empty text otherwise. While it is open the
// office boots; if that fails the box closes at once and nothing is given.
std::optional<std::string> AskExpression(QWidget* owner, LinkJob& linking,
                                         const std::function<void()>& on_linked) {
  if (linking.WaitFor(milliseconds(0)) && !linking.Value()) return std::nullopt;
  QInputDialog dialog(owner);
  dialog.setObjectName("spreadsheetInput");
  dialog.setWindowTitle(QString::fromUtf8(kCaption));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setLabelText(QString::fromUtf8(kPrompt));
  dialog.setTextValue(QString());
  dialog.setOkButtonText("OK");
  dialog.setCancelButtonText(QString::fromUtf8(kCancelText));
  if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(kMaxExpressionLength);
  bool start_failed = false;
  bool linked = false;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (linked || !linking.WaitFor(milliseconds(0))) return;
    if (!linking.Value()) {
      start_failed = true;
      watch.stop();
      dialog.reject();
      return;
    }
    linked = true;
    if (on_linked) on_linked();
  });
  watch.start();
  widgets::PrepareModalBox(dialog);
  const int result = dialog.exec();
  watch.stop();
  if (start_failed) return std::nullopt;
  if (result != QDialog::Accepted) return std::string();
  return dialog.textValue().toStdString();
}

// The office a press works with: one it started, or one of this user found serving the pipe.
struct Session {
  std::shared_ptr<OfficeProcess> started;
  pid_t found = 0;
  Clock::time_point link_deadline;
  pid_t Pid() const { return started ? started->Pid() : found; }
};

class OfficeSpreadsheetKey final : public SpreadsheetKey {
 public:
  explicit OfficeSpreadsheetKey(OfficeKeySettings settings) : settings_(std::move(settings)) {}

  // The window goes: its offices go at once, and the calls into them end with them.
  ~OfficeSpreadsheetKey() override {
    for (auto& office : offices_) office->Kill();
    std::unique_lock lock(flights_->mutex);
    flights_->landed.wait_for(lock, std::chrono::seconds(2),
                              [this] { return flights_->count == 0; });
  }

  std::optional<Number> Press(QWidget* owner) override {
    OfficeClient* client = FindOfficeAndClient();
    if (!client) return std::nullopt;
    RemoveLeftovers(TempRoot());
    std::optional<Session> session = StartOffice();
    if (!session) return std::nullopt;
    auto linking = BeginLinking(client, *session);
    std::optional<std::string> expression = AskExpression(
        owner, *linking, [this, &session] { Announce(PressMoment::Linked, *session); });
    if (!expression) {
      GiveUp(*session, Outcome::Failed);
      return std::nullopt;
    }
    Busy busy(owner);
    std::shared_ptr<OfficeLink> link = AwaitLink(busy, *session, *linking);
    if (!link) return std::nullopt;
    bool cancelled = false;
    std::optional<Number> value = Evaluate(busy, *session, link, *expression, cancelled);
    if (cancelled) return std::nullopt;
    EndUse(busy, *session, std::move(link), value);
    return value;
  }

 private:
  // An office must be installed and the module that speaks to it must load; otherwise the
  // press fails at once, before the input box.
  OfficeClient* FindOfficeAndClient() {
    if (access(settings_.office_program.c_str(), X_OK) != 0) return nullptr;
    return LoadOfficeClient(settings_.module_paths, settings_.office_dir);
  }

  // A new office that boots while the input box is open, or one of ours on a named pipe.
  std::optional<Session> StartOffice() {
    Session session;
    if (!settings_.pipe_name.empty()) {
      const std::string pipe_path = OfficePipePath(settings_.pipe_name);
      PipeProbe probe = ProbeOfficePipe(pipe_path);
      switch (probe.state) {
        case PipeState::Refused:
          return std::nullopt;
        case PipeState::Ours:
          session.found = probe.peer;
          return session;
        case PipeState::Stale:
          unlink(pipe_path.c_str());
          break;
        case PipeState::Absent:
          break;
      }
    }
    try {
      session.started = OfficeProcess::Start(settings_.office_program, settings_.pipe_name,
                                             TempRoot(), settings_.private_home);
    } catch (const EOfficeError&) {
      return std::nullopt;
    }
    std::erase_if(offices_, [](const auto& office) { return office->Ended(); });
    offices_.push_back(session.started);
    Announce(PressMoment::Starting, session);
    return session;
  }

  std::shared_ptr<LinkJob> BeginLinking(OfficeClient* client, Session& session) {
    session.link_deadline =
        Clock::now() + (session.started ? settings_.start_limit : settings_.link_limit);
    const std::string pipe = session.started ? session.started->PipeName() : settings_.pipe_name;
    return LinkJob::Run(
        flights_, [client, started = session.started, pipe, deadline = session.link_deadline] {
          if (started) started->WaitUntilServing(deadline);
          return std::shared_ptr<OfficeLink>(client->Connect(pipe));
        });
  }

  std::shared_ptr<OfficeLink> AwaitLink(Busy& busy, const Session& session, LinkJob& linking) {
    // The box may have stayed open past the bound: a link on its way still gets its time.
    const auto deadline = std::max(session.link_deadline, Clock::now() + settings_.link_limit);
    Outcome linked = busy.Wait(linking, deadline);
    if (linked != Outcome::Done) {
      GiveUp(session, linked);
      return nullptr;
    }
    return std::move(*linking.Value());
  }

  // The evaluation has no bound of its own: a slow formula is given the time it needs, and the
  // user's Cancel ends the wait (and the office).
  std::optional<Number> Evaluate(Busy& busy, const Session& session,
                                 const std::shared_ptr<OfficeLink>& link,
                                 const std::string& expression, bool& cancelled) {
    Announce(PressMoment::Evaluating, session);
    auto evaluate = Job<OfficeAnswer>::Run(
        flights_, [link, text = OfficeFormulaText(expression)] { return link->Evaluate(text); });
    switch (busy.Wait(*evaluate, Clock::time_point::max())) {
      case Outcome::Done:
        return NumberOfAnswer(*evaluate->Value(), QLocale());
      case Outcome::Failed:
        return std::nullopt;
      case Outcome::GaveUp:
        break;
    }
    GiveUp(session, Outcome::GaveUp);
    cancelled = true;
    return std::nullopt;
  }

  // Asks the office to quit and releases the link (on the call's thread, as it ends). An office
  // that has gone has quit; one that refuses or does not answer is killed, and the failure
  // follows the press's outcome in the standard error box.
  void EndUse(Busy& busy, const Session& session, std::shared_ptr<OfficeLink> link,
              const std::optional<Number>& value) {
    Announce(PressMoment::Quitting, session);
    auto quit = Job<bool>::Run(flights_, [link = std::move(link)]() mutable {
      link->Quit();
      link.reset();
      return true;
    });
    switch (busy.Wait(*quit, Clock::now() + settings_.quit_limit)) {
      case Outcome::Done:
        Announce(PressMoment::Exiting, session);
        if (session.started) EndInBackground(session.started, settings_.exit_limit);
        return;
      case Outcome::Failed:
        if (quit->Gone() || HasGone(session)) {
          if (session.started) EndInBackground(session.started, milliseconds(0));
          return;
        }
        GiveUp(session, Outcome::Failed);
        throw ESpreadsheetEndFailure(value, kQuitRefused);
      case Outcome::GaveUp:
        GiveUp(session, Outcome::GaveUp);
        if (busy.Cancelled()) return;
        throw ESpreadsheetEndFailure(value, kQuitTimedOut);
    }
  }

  // Ends a press that cannot go on. An office we started is killed whatever happened; one we
  // found (a private office of this user on the named pipe) only when it hangs.
  void GiveUp(const Session& session, Outcome outcome) {
    if (session.started)
      EndInBackground(session.started, milliseconds(0));
    else if (outcome == Outcome::GaveUp && session.found > 0 && session.found != getpid())
      kill(session.found, SIGKILL);
  }

  static bool HasGone(const Session& session) {
    const auto deadline = Clock::now() + kGoneGrace;
    for (;;) {
      bool gone = session.started ? session.started->Ended() : kill(session.found, 0) != 0;
      if (gone || Clock::now() >= deadline) return gone;
      std::this_thread::sleep_for(milliseconds(10));
    }
  }

  // Waits for the office's own exit (killing it after `limit`), reaps it and removes its folder,
  // all without holding up the window.
  static void EndInBackground(const std::shared_ptr<OfficeProcess>& office, milliseconds limit) {
    try {
      std::thread([office, limit] { office->Finish(limit); }).detach();
    } catch (const std::system_error&) {
      office->Kill();
    }
  }

  void Announce(PressMoment moment, const Session& session) const {
    if (settings_.at_moment) settings_.at_moment(moment, session.Pid());
  }

  std::filesystem::path TempRoot() const {
    if (!settings_.temp_root.empty()) return settings_.temp_root;
    std::error_code error;
    auto root = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : root;
  }

  OfficeKeySettings settings_;
  std::vector<std::shared_ptr<OfficeProcess>> offices_;
  std::shared_ptr<Flights> flights_ = std::make_shared<Flights>();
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

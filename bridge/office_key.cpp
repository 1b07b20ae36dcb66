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
#include "bridge/prepared_profile.h"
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
  // `ending` is the key's: once set, every wait gives up at once.
  Busy(QWidget* owner, const bool& ending) : owner_(owner), ending_(ending) {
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

  // Waits until `poll` (given how long it may block) tells success or failure.
  Outcome Until(const std::function<std::optional<bool>(milliseconds)>& poll,
                const std::function<Clock::time_point()>& deadline) {
    for (;;) {
      if (auto done = poll(milliseconds(5))) return *done ? Outcome::Done : Outcome::Failed;
      if (cancelled_ || ending_ || Clock::now() >= deadline()) return Outcome::GaveUp;
      if (!progress_ && clock_.elapsed() >= kProgressDelay.count()) ShowProgress();
      QCoreApplication::processEvents(progress_ ? QEventLoop::AllEvents
                                                : QEventLoop::ExcludeUserInputEvents);
    }
  }

  template <class R>
  Outcome Wait(Job<R>& job, Clock::time_point deadline) {
    return Until(
        [&job](milliseconds time) -> std::optional<bool> {
          if (!job.WaitFor(time)) return std::nullopt;
          return job.Value().has_value();
        },
        [deadline] { return deadline; });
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
  const bool& ending_;
  QElapsedTimer clock_;
  QPointer<QProgressDialog> progress_;
  bool cancelled_ = false;
};

// How far the office of a press has come.
enum class Boot { Pending, Linked, Failed };

// The input box: the text exactly as typed on OK, the empty text otherwise. While it is open the
// office boots (`advance` moves it on); if that fails the box closes at once and nothing is
// given. The box closes too when the key is `ending`.
std::optional<std::string> AskExpression(QWidget* owner, const std::function<Boot()>& advance,
                                         const std::function<void()>& on_linked,
                                         const bool& ending) {
  if (advance() == Boot::Failed) return std::nullopt;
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
    if (ending) {
      watch.stop();
      dialog.reject();
      return;
    }
    if (linked) return;
    switch (advance()) {
      case Boot::Pending:
        return;
      case Boot::Failed:
        start_failed = true;
        watch.stop();
        dialog.reject();
        return;
      case Boot::Linked:
        linked = true;
        if (on_linked) on_linked();
        return;
    }
  });
  watch.start();
  widgets::PrepareModalBox(dialog);
  const int result = dialog.exec();
  watch.stop();
  if (start_failed) return std::nullopt;
  if (result != QDialog::Accepted) return std::string();
  return dialog.textValue().toStdString();
}

using PrepareJob = Job<std::filesystem::path>;

// The office a press works with: one it started, or one of this user found serving the pipe;
// before it starts, the prepared copy it starts on may be in the making.
struct Session {
  std::shared_ptr<ProfilePreparation> preparation;
  std::shared_ptr<PrepareJob> preparing;
  Clock::time_point preparation_deadline;
  std::shared_ptr<OfficeProcess> started;
  pid_t found = 0;
  std::shared_ptr<LinkJob> linking;
  Clock::time_point link_deadline;
  pid_t Pid() const { return started ? started->Pid() : found; }
};

class OfficeSpreadsheetKey final : public SpreadsheetKey {
 public:
  explicit OfficeSpreadsheetKey(OfficeKeySettings settings) : settings_(std::move(settings)) {}

  // The window goes: its offices go at once, and the calls into them end with them.
  ~OfficeSpreadsheetKey() override {
    EndNow();
    std::unique_lock lock(flights_->mutex);
    flights_->landed.wait_for(lock, std::chrono::seconds(2),
                              [this] { return flights_->count == 0; });
  }

  std::optional<Number> Press(QWidget* owner) override {
    if (ending_) return std::nullopt;
    OfficeClient* client = FindOfficeAndClient();
    if (!client) return std::nullopt;
    RemoveLeftovers(TempRoot());
    Session session;
    if (!BeginBoot(client, session)) return std::nullopt;
    std::optional<std::string> expression = AskExpression(
        owner, [&] { return Advance(client, session, milliseconds(0)); },
        [this, &session] { Announce(PressMoment::Linked, session); }, ending_);
    if (!expression || ending_) {
      GiveUp(session, Outcome::Failed);
      return std::nullopt;
    }
    Busy busy(owner, ending_);
    std::shared_ptr<OfficeLink> link = AwaitLink(busy, client, session);
    if (!link) return std::nullopt;
    bool cancelled = false;
    std::optional<Number> value = Evaluate(busy, session, link, *expression, cancelled);
    if (cancelled) return std::nullopt;
    EndUse(busy, session, std::move(link), value);
    return value;
  }

  void EndNow() override {
    ending_ = true;
    for (const auto& preparation : preparations_)
      if (auto alive = preparation.lock()) alive->Cancel();
    for (const auto& office : offices_) office->Kill();
  }

 private:
  // An office must be installed and the module that speaks to it must load; otherwise the
  // press fails at once, before the input box.
  OfficeClient* FindOfficeAndClient() {
    if (access(settings_.office_program.c_str(), X_OK) != 0) return nullptr;
    return LoadOfficeClient(settings_.module_paths, settings_.office_dir);
  }

  // One of ours on a named pipe, or a new office on the prepared copy; where there is no copy
  // for this installation yet, its preparation starts, and the office after it.
  bool BeginBoot(OfficeClient* client, Session& session) {
    if (!settings_.pipe_name.empty()) {
      const std::string pipe_path = OfficePipePath(settings_.pipe_name);
      PipeProbe probe = ProbeOfficePipe(pipe_path);
      switch (probe.state) {
        case PipeState::Refused:
          return false;
        case PipeState::Ours:
          session.found = probe.peer;
          BeginLinking(client, session);
          return true;
        case PipeState::Stale:
          unlink(pipe_path.c_str());
          break;
        case PipeState::Absent:
          break;
      }
    }
    const auto cache_root =
        settings_.cache_root.empty() ? DefaultCacheRoot() : settings_.cache_root;
    const auto cache_folder = ProgramCacheFolder(cache_root, false);
    if (!cache_folder.empty()) RemoveLeftovers(cache_folder);
    const std::string stamp = InstallationStamp(settings_.office_program, settings_.office_dir);
    if (auto prepared = FindPreparedProfile(cache_folder, stamp))
      return StartOffice(client, session, *prepared);
    // Without a cache of our own the press starts as the office's first start: slow, but sound.
    ProfilePreparation::Settings preparing;
    preparing.cache_folder = ProgramCacheFolder(cache_root, true);
    if (preparing.cache_folder.empty()) return StartOffice(client, session, {});
    preparing.office_program = settings_.office_program;
    preparing.stamp = stamp;
    preparing.private_home = settings_.private_home;
    preparing.start_limit = settings_.start_limit;
    preparing.exit_limit = settings_.exit_limit;
    session.preparation = std::make_shared<ProfilePreparation>(std::move(preparing));
    std::erase_if(preparations_, [](const auto& preparation) { return preparation.expired(); });
    preparations_.push_back(session.preparation);
    session.preparation_deadline =
        Clock::now() + settings_.start_limit + settings_.quit_limit + settings_.exit_limit;
    session.preparing = PrepareJob::Run(flights_, [preparation = session.preparation, client] {
      return preparation->Run(*client);
    });
    return true;
  }

  // Moves the boot on, waiting up to `time` for its current step: once the preparation has
  // ended, the office starts (on the fresh copy, or where the preparation failed on a fresh
  // profile); then the link.
  Boot Advance(OfficeClient* client, Session& session, milliseconds time) {
    if (session.preparing) {
      if (!session.preparing->WaitFor(time)) {
        if (Clock::now() >= session.preparation_deadline) session.preparation->Cancel();
        return Boot::Pending;
      }
      std::filesystem::path prepared;
      if (session.preparing->Value()) prepared = *session.preparing->Value();
      session.preparing.reset();
      session.preparation.reset();
      if (ending_ || !StartOffice(client, session, prepared)) return Boot::Failed;
      time = milliseconds(0);
    }
    if (!session.linking) return Boot::Failed;
    if (!session.linking->WaitFor(time)) return Boot::Pending;
    return session.linking->Value() ? Boot::Linked : Boot::Failed;
  }

  // A new office that boots while the input box is open.
  bool StartOffice(OfficeClient* client, Session& session, const std::filesystem::path& prepared) {
    try {
      session.started = OfficeProcess::Start(settings_.office_program, settings_.pipe_name,
                                             TempRoot(), settings_.private_home, prepared);
    } catch (const EOfficeError&) {
      return false;
    }
    std::erase_if(offices_, [](const auto& office) { return office->Ended(); });
    offices_.push_back(session.started);
    Announce(PressMoment::Starting, session);
    BeginLinking(client, session);
    return true;
  }

  void BeginLinking(OfficeClient* client, Session& session) {
    session.link_deadline =
        Clock::now() + (session.started ? settings_.start_limit : settings_.link_limit);
    const std::string pipe = session.started ? session.started->PipeName() : settings_.pipe_name;
    session.linking = LinkJob::Run(
        flights_, [client, started = session.started, pipe, deadline = session.link_deadline] {
          if (started) started->WaitUntilServing(deadline);
          return std::shared_ptr<OfficeLink>(client->Connect(pipe));
        });
  }

  std::shared_ptr<OfficeLink> AwaitLink(Busy& busy, OfficeClient* client, Session& session) {
    // The box may have stayed open past the bound: a link on its way still gets its time. A
    // preparation has a bound of its own.
    const auto floor = Clock::now() + settings_.link_limit;
    Outcome linked = busy.Until(
        [&](milliseconds time) -> std::optional<bool> {
          switch (Advance(client, session, time)) {
            case Boot::Pending:
              return std::nullopt;
            case Boot::Linked:
              return true;
            case Boot::Failed:
              return false;
          }
          return false;
        },
        [&] {
          return session.preparing ? Clock::time_point::max()
                                   : std::max(session.link_deadline, floor);
        });
    if (linked != Outcome::Done) {
      GiveUp(session, linked);
      return nullptr;
    }
    return std::move(*session.linking->Value());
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
        if (ending_) return;
        throw ESpreadsheetEndFailure(value, kQuitRefused);
      case Outcome::GaveUp:
        GiveUp(session, Outcome::GaveUp);
        if (busy.Cancelled() || ending_) return;
        throw ESpreadsheetEndFailure(value, kQuitTimedOut);
    }
  }

  // Ends a press that cannot go on. A preparation and an office we started end whatever
  // happened; an office we found (a private office of this user on the named pipe) only when it
  // hangs.
  void GiveUp(const Session& session, Outcome outcome) {
    if (session.preparation) session.preparation->Cancel();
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
  std::vector<std::weak_ptr<ProfilePreparation>> preparations_;
  std::shared_ptr<Flights> flights_ = std::make_shared<Flights>();
  bool ending_ = false;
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

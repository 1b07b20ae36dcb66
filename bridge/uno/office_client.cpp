// The office client module: links to LibreOffice Calc through UNO. Loaded at the first press, so
// the program itself starts without the office's libraries.

#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNameReplace.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/AddressConvention.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaLanguage.hpp>
#include <com/sun/star/sheet/FormulaMapGroup.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/FormulaToken.hpp>
#include <com/sun/star/sheet/SingleReference.hpp>
#include <com/sun/star/sheet/XFormulaOpCodeMapper.hpp>
#include <com/sun/star/sheet/XFormulaParser.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/DeploymentException.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <csignal>
#include <mutex>
#include <rtl/bootstrap.hxx>
#include <rtl/ustring.hxx>
#include <string>

#include "bridge/office_link.h"

using rtl::OString;
using rtl::OUString;

namespace zerdan::bridge {
namespace {

namespace css = ::com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

// Converts UTF-8 bytes to the office's string type. The length is passed explicitly, so no
// terminator is needed and embedded zero bytes are kept.
OUString FromUtf8(const std::string& text) {
  return OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

// Converts back to UTF-8. Because std::string is built from getStr, text holding a zero character
// is cut at that point.
std::string ToUtf8(const OUString& text) {
  return OUStringToOString(text, RTL_TEXTENCODING_UTF8).getStr();
}

// Wraps an office exception as EOfficeError, naming the step that failed before the office's own
// message, for example "evaluation failed: <message>".
[[noreturn]] void Fail(const char* what, const css::uno::Exception& e) {
  throw EOfficeError(std::string(what) + ": " + ToUtf8(e.Message));
}

// Same form as Fail, but throws OfficeGone. It is used where a DisposedException shows that the
// office process itself has ended, rather than that one request failed.
[[noreturn]] void Gone(const char* what, const css::uno::Exception& e) {
  throw OfficeGone(std::string(what) + ": " + ToUtf8(e.Message));
}

// A false answer means the office vetoed termination, which becomes EOfficeError. A
// DisposedException means the link died while the office was quitting, so it counts as success.
// Any other office exception becomes EOfficeError.
void AskToQuit(const Reference<css::frame::XDesktop2>& desktop) {
  try {
    if (!desktop->terminate()) throw EOfficeError("the office refused to quit");
  } catch (const css::lang::DisposedException&) {
    // The office went away while answering: it has quit.
  } catch (const css::uno::Exception& e) {
    Fail("the office could not be asked to quit", e);
  }
}

// Extracting with >>= fails when the value has a type that cannot convert to T, for example an
// empty value. That becomes EOfficeError instead of a silent zero.
template <class T>
T Property(const Reference<css::beans::XPropertySet>& set, const char* name) {
  T value{};
  if (!(set->getPropertyValue(OUString::createFromAscii(name)) >>= value))
    throw EOfficeError(std::string("unexpected type of the property ") + name);
  return value;
}

// One hidden Calc document whose first cell evaluates each expression.
class CalcLink final : public OfficeLink {
 public:
  // Opens a new hidden Calc document and queries, once, the typed interfaces of A1 (the answer
  // cell) and A2 (the array-size probe), so each Evaluate reuses them. A failed UNO_QUERY_THROW
  // throws an office exception, which Connect turns into EOfficeError.
  explicit CalcLink(const Reference<css::uno::XComponentContext>& remote) {
    desktop_ = css::frame::Desktop::create(remote);
    css::uno::Sequence<css::beans::PropertyValue> args(1);
    args.getArray()[0].Name = "Hidden";
    args.getArray()[0].Value <<= true;
    document_ = desktop_->loadComponentFromURL("private:factory/scalc", "_blank", 0, args);
    if (!document_.is()) throw EOfficeError("the office made no spreadsheet document");

    Reference<css::sheet::XSpreadsheetDocument> sheets(document_, UNO_QUERY_THROW);
    Reference<css::container::XIndexAccess> by_index(sheets->getSheets(), UNO_QUERY_THROW);
    Reference<css::sheet::XSpreadsheet> sheet(by_index->getByIndex(0), UNO_QUERY_THROW);
    cell_ = sheet->getCellByPosition(0, 0);
    size_cell_ = sheet->getCellByPosition(0, 1);
    size_operation_.set(size_cell_, UNO_QUERY_THROW);
    size_tokens_.set(size_cell_, UNO_QUERY_THROW);
    cell_properties_.set(cell_, UNO_QUERY_THROW);
    cell_tokens_.set(cell_, UNO_QUERY_THROW);
    cell_operation_.set(cell_, UNO_QUERY_THROW);
    cell_text_.set(cell_, UNO_QUERY_THROW);
    Reference<css::util::XNumberFormatsSupplier> formats(document_, UNO_QUERY_THROW);
    formats_ = formats->getNumberFormats();

    // Spreadsheet formulas as they are usually typed: English function names, "," between
    // arguments, A1 references.
    Reference<css::lang::XMultiServiceFactory> factory(document_, UNO_QUERY_THROW);
    // Asks for the English op-code map without special tokens. Giving this map to the parser lets
    // names such as SUM resolve to their op codes.
    Reference<css::sheet::XFormulaOpCodeMapper> mapper(
        factory->createInstance("com.sun.star.sheet.FormulaOpCodeMapper"), UNO_QUERY_THROW);
    auto map = mapper->getAvailableMappings(css::sheet::FormulaLanguage::XL_ENGLISH,
                                            css::sheet::FormulaMapGroup::ALL_EXCEPT_SPECIAL);
    parser_.set(factory->createInstance("com.sun.star.sheet.FormulaParser"), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> options(parser_, UNO_QUERY_THROW);
    options->setPropertyValue("CompileEnglish", css::uno::Any(true));
    options->setPropertyValue("FormulaConvention",
                              css::uno::Any(css::sheet::AddressConvention::XL_A1));
    options->setPropertyValue("OpCodeMap", css::uno::Any(map));
    // Records the op code of "(" so MayBeArray can spot a name directly followed by an opening
    // parenthesis. open_ stays -1 if the map has no such entry.
    for (const auto& entry : map)
      if (entry.Name == "(") open_ = entry.Token.OpCode;
  }

  // Each reference is cleared inside the try, because releasing a remote reference talks to the
  // office and may throw once it has gone. The cell interfaces go before the document, and the
  // document before the desktop.
  ~CalcLink() override {
    // Releasing after the office has gone must not bring the program down.
    try {
      parser_.clear();
      size_tokens_.clear();
      size_operation_.clear();
      size_cell_.clear();
      cell_text_.clear();
      cell_operation_.clear();
      cell_tokens_.clear();
      cell_properties_.clear();
      cell_.clear();
      formats_.clear();
      document_.clear();
      desktop_.clear();
    } catch (...) {
    }
  }

  // Clears A1 and A2 first, so no earlier formula, value or format affects this answer. The
  // expression is parsed with A1 on sheet 0 as base, its tokens are set into A1, and the result is
  // read back by type. An answer left at its default is the error answer: an empty parse, a cell
  // error, an array result, or a result that is neither number nor string.
  OfficeAnswer Evaluate(const std::string& expression) override {
    try {
      cell_operation_->clearContents(kEverything);
      size_operation_->clearContents(kEverything);
      auto tokens = parser_->parseFormula(FromUtf8(expression), css::table::CellAddress(0, 0, 0));
      OfficeAnswer answer;
      if (!tokens.hasElements()) return answer;  // no formula at all: an error answer
      cell_tokens_->setTokens(tokens);

      // A nonzero error code means the formula evaluates to an error, for instance division by
      // zero or an unknown name.
      if (cell_->getError() != 0) return answer;
      // The cheap token check runs first, so the second formula in A2 is only built for
      // expressions that could give an array.
      if (MayBeArray(tokens) && IsArray(expression)) return answer;
      switch (Property<sal_Int32>(cell_properties_, "FormulaResultType2")) {
        case css::sheet::FormulaResult::VALUE: {
          answer.number = cell_->getValue();
          answer.kind = OfficeAnswer::Kind::Value;
          // The number's kind comes from the cell's number format. A LOGICAL type gives a truth
          // value, and a DATE or TIME bit gives a date; anything else stays a plain value. Type is
          // a bit set, so a date-time format passes the date test.
          auto key = Property<sal_Int32>(cell_properties_, "NumberFormat");
          auto type = Property<sal_Int16>(formats_->getByKey(key), "Type");
          if (type & css::util::NumberFormat::LOGICAL)
            answer.kind = OfficeAnswer::Kind::Truth;
          else if (type & (css::util::NumberFormat::DATE | css::util::NumberFormat::TIME))
            answer.kind = OfficeAnswer::Kind::Date;
          return answer;
        }
        case css::sheet::FormulaResult::STRING:
          answer.kind = OfficeAnswer::Kind::Text;
          answer.text = ToUtf8(cell_text_->getString());
          return answer;
        default:
          return answer;
      }
    } catch (const css::lang::DisposedException& e) {
      Gone("the office went away", e);
    } catch (const css::uno::Exception& e) {
      Fail("evaluation failed", e);
    }
  }

  // Closes the document before asking the office to terminate. close(true) lets a party that
  // vetoes the close take over the duty of closing it. If closing throws, AskToQuit is never
  // reached and document_ is kept.
  void Quit() override {
    try {
      Reference<css::util::XCloseable> closeable(document_, UNO_QUERY_THROW);
      closeable->close(true);
      document_.clear();
    } catch (const css::lang::DisposedException& e) {
      Gone("the office went away", e);
    } catch (const css::uno::Exception& e) {
      Fail("the spreadsheet document did not close", e);
    }
    AskToQuit(desktop_);
  }

 private:
  // Every content and formatting flag is set, so a cleared cell keeps no number format that would
  // change how the next value is classed.
  static constexpr sal_Int32 kEverything =
      css::sheet::CellFlags::VALUE | css::sheet::CellFlags::DATETIME |
      css::sheet::CellFlags::STRING | css::sheet::CellFlags::ANNOTATION |
      css::sheet::CellFlags::FORMULA | css::sheet::CellFlags::HARDATTR |
      css::sheet::CellFlags::STYLES | css::sheet::CellFlags::EDITATTR |
      css::sheet::CellFlags::FORMATTED;

  // Plain numbers, strings, single cells, operators and parentheses give no array; a constant
  // array, a range or any function may.
  bool MayBeArray(const css::uno::Sequence<css::sheet::FormulaToken>& tokens) const {
    // A sequence in a token's data is an inline array. A struct other than a single-cell reference
    // is, for example, a range. A token followed by "(" that is not itself "(" is a function call.
    // So "SUM(1)" gives true, while "(1+2)*3" and "((1))" give false.
    for (sal_Int32 i = 0; i < tokens.getLength(); ++i) {
      const auto& token = tokens[i];
      const auto type = token.Data.getValueTypeClass();
      if (type == css::uno::TypeClass_SEQUENCE || type == css::uno::TypeClass_STRUCT) {
        if (!token.Data.has<css::sheet::SingleReference>()) return true;
      }
      if (i + 1 < tokens.getLength() && tokens[i + 1].OpCode == open_ && token.OpCode != open_)
        return true;
    }
    return false;
  }

  // A cell shows only the first element of an array answer; its size tells. The office answers
  // the size of a single value with an error.
  bool IsArray(const std::string& expression) {
    // Strips leading spaces and "=" so the expression can be wrapped as an argument: " =A1:B2"
    // becomes ROWS(A1:B2)*COLUMNS(A1:B2). Trailing characters are kept as typed.
    std::string inner = expression;
    while (!inner.empty() && (inner.front() == ' ' || inner.front() == '=')) inner.erase(0, 1);
    const std::string size = "ROWS(" + inner + ")*COLUMNS(" + inner + ")";
    // Parsed with A2 as base, the cell the tokens go into, so the references in the text name the
    // same cells as in A1's formula.
    auto tokens = parser_->parseFormula(FromUtf8(size), css::table::CellAddress(0, 0, 1));
    if (!tokens.hasElements()) return false;
    size_tokens_->setTokens(tokens);
    // An error counts as not an array; the comment above says a single value gives one. A 2×3
    // range gives 6 and is rejected. A 1×1 range gives 1, so its value is accepted.
    return size_cell_->getError() == 0 && size_cell_->getValue() > 1;
  }

  Reference<css::frame::XDesktop2> desktop_;
  Reference<css::lang::XComponent> document_;
  Reference<css::table::XCell> cell_;
  Reference<css::beans::XPropertySet> cell_properties_;
  Reference<css::sheet::XFormulaTokens> cell_tokens_;
  Reference<css::sheet::XSheetOperation> cell_operation_;
  Reference<css::text::XTextRange> cell_text_;
  Reference<css::util::XNumberFormats> formats_;
  Reference<css::sheet::XFormulaParser> parser_;
  Reference<css::table::XCell> size_cell_;
  Reference<css::sheet::XSheetOperation> size_operation_;
  Reference<css::sheet::XFormulaTokens> size_tokens_;
  sal_Int32 open_ = -1;
};

// Holds the local UNO context. Each connection resolves the office's remote context from it over a
// named pipe.
class UnoClient final : public OfficeClient {
 public:
  explicit UnoClient(Reference<css::uno::XComponentContext> local) : local_(std::move(local)) {}

  // Each call opens a new document link. Any office exception, including one from the document
  // setup, becomes EOfficeError.
  std::unique_ptr<OfficeLink> Connect(const std::string& pipe_name) override {
    try {
      return std::make_unique<CalcLink>(Resolve(pipe_name));
    } catch (const css::uno::Exception& e) {
      Fail("no link to the office", e);
    }
  }

  // Copies ooSetupVersion into ooSetupLastVersion under the Setup/Product configuration, commits
  // the change, then asks the office to quit. A failure before the commit is always EOfficeError,
  // even if the office has gone. After the commit, an office that has gone counts as having quit.
  void RecordVersionAndQuit(const std::string& pipe_name) override {
    Reference<css::uno::XComponentContext> remote;
    try {
      remote = Resolve(pipe_name);
      // The argument names the configuration node to open. Update access is writable, and its
      // changes take effect at commitChanges.
      css::uno::Sequence<css::uno::Any> where(1);
      where.getArray()[0] <<= css::beans::NamedValue(
          "nodepath", css::uno::Any(OUString("/org.openoffice.Setup/Product")));
      Reference<css::container::XNameAccess> product(
          css::configuration::theDefaultProvider::get(remote)->createInstanceWithArguments(
              "com.sun.star.configuration.ConfigurationUpdateAccess", where),
          UNO_QUERY_THROW);
      OUString version;
      // A version that is missing, not a string or empty is refused instead of recorded.
      if (!(product->getByName("ooSetupVersion") >>= version) || version.isEmpty())
        throw EOfficeError("the office named no version of its own");
      Reference<css::container::XNameReplace>(product, UNO_QUERY_THROW)
          ->replaceByName("ooSetupLastVersion", css::uno::Any(version));
      Reference<css::util::XChangesBatch>(product, UNO_QUERY_THROW)->commitChanges();
    } catch (const css::uno::Exception& e) {
      Fail("the office's version could not be recorded", e);
    }
    Reference<css::frame::XDesktop2> desktop;
    try {
      desktop = css::frame::Desktop::create(remote);
    } catch (const css::lang::DisposedException&) {
      return;  // the office went away after the version was in: it has quit
    } catch (const css::uno::Exception& e) {
      Fail("the office could not be asked to quit", e);
    }
    AskToQuit(desktop);
  }

 private:
  // The connection string names a pipe, the URP protocol and the office's exported component
  // context. Resolving throws an office exception when nothing is listening on the pipe.
  Reference<css::uno::XComponentContext> Resolve(const std::string& pipe_name) {
    auto resolver = css::bridge::UnoUrlResolver::create(local_);
    return Reference<css::uno::XComponentContext>(
        resolver->resolve("uno:pipe,name=" + FromUtf8(pipe_name) +
                          ";urp;StarOffice.ComponentContext"),
        UNO_QUERY_THROW);
  }

  Reference<css::uno::XComponentContext> local_;
};

}  // namespace
}  // namespace zerdan::bridge

// The entry point the loaded module exports. It builds one client on the first successful call and
// returns that same client afterwards; the mutex serializes concurrent first calls. A failure
// returns null and leaves client null, so a later call tries again. The client is never deleted.
extern "C" __attribute__((visibility("default"))) zerdan::bridge::OfficeClient*
zerdan_office_client(const char* office_program_dir) noexcept {
  namespace css = ::com::sun::star;
  static std::mutex mutex;
  static zerdan::bridge::OfficeClient* client = nullptr;
  std::lock_guard lock(mutex);
  if (client) return client;
  try {
    // Writing to the pipe of an office that has gone must give an error, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Without it the local context finds no types, and the first office interface crashes.
    rtl::Bootstrap::set("URE_BOOTSTRAP",
                        "vnd.sun.star.pathname:" + OUString::createFromAscii(office_program_dir) +
                            "/fundamentalrc");
    // Bootstraps the local context from the fundamentalrc named just above.
    auto local = cppu::defaultBootstrap_InitialComponentContext();
    client = new zerdan::bridge::UnoClient(local);
  } catch (const css::uno::Exception&) {
  } catch (const std::exception&) {
  }
  return client;
}

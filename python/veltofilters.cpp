// The Python module veltofilters: exports a recording, given as a dict, a file or a dict whose
// pages come from an iterable, through the module's writers, as velto-export does.
//
// The recording is handed to the library's recording reader as JSON text (a document, or a stream
// of lines made as the pages are pulled), so that every check and every message is the command's.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/text_encoding.h"
#include "core/text_helpers.h"
#include "core/velto_filter.h"
#include "formats/web/web_page.h"
#include "platform/engine/read_ahead_source.h"
#include "platform/engine/recording/parser.h"
#include "python/page_stream.h"
#include "registry/export_run.h"
#include "registry/export_support.h"
#include <velto/driver.h>
#include <velto/filter_library.h>
#include <velto/module.h>
#include <velto/option_setter.h>
#include <velto/picture.h>
#include <velto/recording_reader.h>
#include <velto/velto_options.h>
#include <velto/version.h>

namespace py = pybind11;
namespace fs = std::filesystem;

namespace velto::python {

namespace {

// The name that stands for the file in the messages about a recording given as a dict.
constexpr const char* DictName = "<recording>";
// The stem of the files of a recording given as a dict, as of one read from standard input.
constexpr const char* DictStem = "report";

// The module's exception classes, created at import.
PyObject* ErrorClass = nullptr;
PyObject* RecordingErrorClass = nullptr;
PyObject* OptionErrorClass = nullptr;
PyObject* ExportErrorClass = nullptr;
PyObject* ExportWarningClass = nullptr;

// A bad argument: an unknown format, a bad option. Raised as OptionError.
class EArgument : public Exception {
 public:
  using Exception::Exception;
};

// Exports share the module's options, which each export sets afresh: one at a time. The registry
// of formats is not among what an export changes (it is loaded once, with the library), so looking
// formats up needs no lock.
std::timed_mutex ExportLock;
// Set on the thread that holds ExportLock, while it does: the export's own Python code (its pages,
// a signal handler) runs on that thread, and an export called from there would wait for itself.
thread_local bool InExport = false;

// This thread's turn to export: ExportLock, waited for with the GIL released. The export that holds
// the lock takes the GIL for each page it pulls, so a wait that kept the GIL would stop them both.
// The wait looks at signals now and then, so that Ctrl-C still stops a program whose main thread
// waits for a long export of another thread.
class TExportTurn {
 public:
  TExportTurn() : Lock(ExportLock, std::defer_lock) {
    for (;;) {
      {
        py::gil_scoped_release release;
        if (Lock.try_lock_for(std::chrono::milliseconds(100))) break;
      }
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    InExport = true;
  }
  ~TExportTurn() { InExport = false; }

  TExportTurn(const TExportTurn&) = delete;
  TExportTurn& operator=(const TExportTurn&) = delete;

 private:
  std::unique_lock<std::timed_mutex> Lock;
};

// Where the recording comes from.
struct TInput {
  enum { Document, File, Stream } Kind = Document;
  std::string Text;                       // Document: the JSON text
  std::string FileName;                   // File
  std::unique_ptr<TPageStreamBuf> Lines;  // Stream
  std::string Stem = DictStem;
};

// Exports Input to Formats as the command does: the recording's options, then Settings; with one
// format the file Output (empty: <stem>.<ext> in the current folder), with several
// <Output>/<format>/<stem>.<ext>. Runs with the GIL released, in this thread's TExportTurn.
TRunOutcome Export(TInput& Input, TRunSettings Settings, const std::string& Output) {
  // Every export starts from the defaults, as a run of the command does: the options container
  // goes, and what the last export set with it. (The module is not reloaded for that: other
  // threads look formats up in the registry without the lock.)
  DestroyVeltoFilters();
  SetTextEncoding(TTextEncoding::Utf8);

  // The files come back as a list: a name may hold a line break.
  Settings.NamesOneALine = false;
  const TExportRun run(std::move(Settings));
  std::unique_ptr<TRecordingSource> source;
  std::istream lines(Input.Lines.get());
  TRunInput input{.Name = DictName, .IsFile = false, .Stem = Input.Stem, .Output = Output};
  switch (Input.Kind) {
    case TInput::Document:
      source = OpenRecordingDocument(std::move(Input.Text), DictName, &run.Rules(), TTextEncoding::Utf8,
                                     run.Settings().Threads);
      break;
    case TInput::File:
      source = run.OpenFile(Input.FileName);
      input.Name = Input.FileName;
      input.IsFile = true;
      break;
    case TInput::Stream:
      source = OpenRecordingStream(lines, DictName, &run.Rules(), TTextEncoding::Utf8);
      break;
  }
  TRunEvents events;
  // Ctrl-C stops a long export: the signal is looked at after each page.
  events.OnProgress = [](std::int64_t, std::int64_t) {
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  };
  return run.Export(*source, input, events);  // a Python exception leaves from here
}

// The text of an option value: str as it is, bool as yes or no, int in decimal.
std::string OptionText(const std::string& Key, const py::handle& Value) {
  if (py::isinstance<py::bool_>(Value)) return Value.cast<bool>() ? "yes" : "no";
  if (py::isinstance<py::int_>(Value)) return py::str(Value).cast<std::string>();
  if (py::isinstance<py::str>(Value)) return Value.cast<std::string>();
  throw py::type_error("option " + Key + ": expected a str, bool or int, found " +
                       std::string(py::str(py::type::handle_of(Value).attr("__name__"))));
}

// Adds the options of Options: {"html.title": v}, or {"html": {"title": v}} as in a recording.
void AddOptions(const py::dict& Options, std::vector<TSetting>& Settings) {
  for (auto [key, value] : Options) {
    std::string k = py::str(key);
    if (py::isinstance<py::dict>(value)) {
      for (auto [field, v] : value.cast<py::dict>()) {
        std::string full = k + "." + std::string(py::str(field));
        Settings.push_back({full, OptionText(full, v)});
      }
    } else {
      Settings.push_back({k, OptionText(k, value)});
    }
  }
}

// The caller's options, checked before anything is written: options first, then the keywords
// (html_title for html.title), which win.
std::vector<TSetting> ParseSettings(const std::optional<py::dict>& Options, const py::kwargs& Keywords) {
  std::vector<TSetting> settings;
  if (Options) AddOptions(*Options, settings);
  for (auto [key, value] : Keywords) {
    std::string k = py::str(key);
    std::size_t underscore = k.find('_');
    if (underscore == std::string::npos || underscore == 0)
      throw EArgument("unknown keyword \"" + k +
                      "\": options are given as <format>_<field>, such as html_title");
    k[underscore] = '.';
    settings.push_back({k, OptionText(k, value)});
  }
  for (const TSetting& s : settings) CheckOption(s.Key, s.Value);
  return settings;
}

std::vector<std::string> FormatNames(const py::handle& Formats) {
  if (py::isinstance<py::str>(Formats)) return SplitFormatList(Formats.cast<std::string>());
  try {
    return Formats.cast<std::vector<std::string>>();
  } catch (const py::cast_error&) {
    throw py::type_error("formats: expected a str such as \"pdf\" or \"pdf,html\", or a list of str");
  }
}

// The name of the file Path names (a str, bytes or os.PathLike) as the file system holds it, the
// bytes os.fsencode gives, so that a name that is not UTF-8 names its file too. A NUL is refused as
// open() refuses it: the C library would take the name as ending there, another file's name.
std::string PathBytes(const py::handle& Path, const char* Argument) {
  std::string name = py::module_::import("os").attr("fsencode")(Path).cast<py::bytes>();
  if (name.find('\0') != std::string::npos)
    throw py::value_error(std::string("export: embedded null character in ") + Argument);
  return name;
}

// A file name of ours as Python names the file: os.fsdecode of its bytes.
py::str FileNameText(const std::string& Name) {
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(Name.data(), static_cast<Py_ssize_t>(Name.size()));
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

py::list FileNameList(const std::vector<std::string>& Names) {
  py::list list;
  for (const std::string& n : Names) list.append(FileNameText(n));
  return list;
}

// A message as Python text: the bytes of a file name that is not UTF-8 as \x escapes.
py::str MessageText(const std::string& Message) {
  PyObject* text =
      PyUnicode_DecodeUTF8(Message.data(), static_cast<Py_ssize_t>(Message.size()), "backslashreplace");
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// Where the recording comes from: a path, a dict, or a dict whose pages are an iterable.
TInput ReadInput(const py::handle& Recording) {
  TInput input;
  if (py::isinstance<py::str>(Recording) || py::hasattr(Recording, "__fspath__") ||
      py::isinstance<py::bytes>(Recording)) {
    input.Kind = TInput::File;
    input.FileName = PathBytes(Recording, "recording");
    input.Stem = StemOf(input.FileName);
    return input;
  }
  if (!py::isinstance<py::dict>(Recording))
    throw py::type_error("recording: expected a dict, or the path of a .json or .jsonl file, found " +
                         std::string(py::str(py::type::handle_of(Recording).attr("__name__"))));
  py::dict dict = py::reinterpret_borrow<py::dict>(Recording);
  py::object dumps = py::module_::import("json").attr("dumps");
  if (dict.contains("pages")) {
    py::object pages = dict["pages"];
    // A list or tuple is held already; anything that is not iterable, or is a str, a dict, ... is
    // the reader's to reject, with its message.
    bool streamed = !py::isinstance<py::list>(pages) && !py::isinstance<py::tuple>(pages) &&
                    !py::isinstance<py::str>(pages) && !py::isinstance<py::bytes>(pages) &&
                    !py::isinstance<py::dict>(pages) && py::isinstance<py::iterable>(pages);
    if (streamed) {
      py::dict header;
      for (auto [key, value] : dict)
        if (!py::str(key).equal(py::str("pages"))) header[key] = value;
      input.Kind = TInput::Stream;
      input.Lines = std::make_unique<TPageStreamBuf>(header, pages.cast<py::iterable>());
      return input;
    }
  }
  input.Text = ToJson(dumps, dict);
  return input;
}

// The messages about a recording given as a dict name the place in the caller's own data
// ("pages[0].runs[0]: ..."): the line and column that the reader gives are those of the JSON text
// made of the dict, which the caller never sees.
std::string WithoutTextPlace(const std::string& Message) {
  const std::string prefix = std::string(DictName) + ":";
  if (Message.compare(0, prefix.size(), prefix) != 0) return Message;
  std::size_t i = prefix.size();
  for (int number = 0; number < 2; ++number) {
    const std::size_t digits = i;
    while (i < Message.size() && std::isdigit(static_cast<unsigned char>(Message[i]))) ++i;
    if (i == digits || i >= Message.size() || Message[i] != ':') return Message;
    ++i;
  }
  if (i < Message.size() && Message[i] == ' ') ++i;
  return Message.substr(i);
}

// Raises Class(Message), with the attribute files when given.
[[noreturn]] void Raise(PyObject* Class, const std::string& Message,
                        const std::vector<std::string>* Files = nullptr) {
  py::object error = py::reinterpret_borrow<py::object>(Class)(MessageText(Message));
  if (Files) error.attr("files") = FileNameList(*Files);
  PyErr_SetObject(Class, error.ptr());
  throw py::error_already_set();
}

// A folder of its own for the file of an export to a file object, removed with what it holds.
class TScratchFolder {
 public:
  TScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "veltofilters-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw Exception("cannot make a temporary folder for the export in " +
                      fs::temp_directory_path().string() + ": " + std::strerror(errno));
    Path = pattern;
  }
  ~TScratchFolder() {
    std::error_code ignored;
    fs::remove_all(Path, ignored);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  // Message with the folder's name taken out, so that it names the file as "report.pdf".
  std::string Plain(const std::string& Message) const { return ReplaceAll(Message, Path + "/", ""); }

  std::string Path;
};

// The binary file object that output names, or None where it names a file (or is None). "-" is
// standard output, as on the command line: sys.stdout's binary buffer.
py::object OutputStream(const py::object& Output) {
  if (Output.is_none()) return py::none();
  if (py::hasattr(Output, "write")) {
    if (py::isinstance(Output, py::module_::import("io").attr("TextIOBase")))
      throw py::type_error(
          "output: a text stream cannot take an export's bytes: give a binary one (open(name, \"wb\"), "
          "io.BytesIO(), sys.stdout.buffer)");
    return Output;
  }
  if (!py::isinstance<py::str>(Output) && !py::isinstance<py::bytes>(Output) &&
      !py::hasattr(Output, "__fspath__"))
    throw py::type_error(
        "output: expected a file or folder name (str or os.PathLike), a binary file object or "
        "\"-\", found " +
        std::string(py::str(py::type::handle_of(Output).attr("__name__"))));
  if (py::module_::import("os").attr("fsencode")(Output).cast<std::string>() != "-") return py::none();
  py::object out = py::module_::import("sys").attr("stdout");
  if (out.is_none())
    throw EArgument("output \"-\": standard output is closed: there is nowhere to write the export");
  if (!py::hasattr(out, "buffer"))
    throw EArgument(
        "output \"-\": sys.stdout has no binary buffer to write the export to: give a binary file "
        "object as output");
  out.attr("flush")();  // what was printed before comes first
  return out.attr("buffer");
}

// The one format a file object takes, or EArgument saying why not.
void CheckOneFile(const TRunSettings& Settings, bool All) {
  std::string oneFile;
  for (const TFormat& f : RegisteredFormats())
    if (const TModuleFormat* m = FindModuleFormat(*f.Class); m && !m->Format.PageFiles)
      oneFile += (oneFile.empty() ? "" : ", ") + std::string(f.Token);
  const std::string what =
      "output: a file object (or \"-\", standard output) takes one format that writes one file (" + oneFile +
      ")";
  if (All || Settings.Formats.size() != 1) throw EArgument(what + ", not several");
  const TModuleFormat* m = FindModuleFormat(*Settings.Formats[0].Class);
  if (!m || m->Format.PageFiles)
    throw EArgument(what + ": " + std::string(Settings.Formats[0].Token) + " writes a file for each page");
}

// Writes the file Name to the binary file object Out, a part at a time. Needs the GIL.
void CopyToStream(const std::string& Name, const py::object& Out) {
  std::ifstream in(Name, std::ios::binary);
  if (!in) throw Exception("cannot read the export back from " + Name + ": " + std::strerror(errno));
  std::vector<char> part(1 << 20);
  py::object write = Out.attr("write");
  while (in) {
    in.read(part.data(), static_cast<std::streamsize>(part.size()));
    std::size_t size = static_cast<std::size_t>(in.gcount());
    // A raw file object may take fewer bytes than given, and says how many it took; an object of
    // the caller's own may say nothing, and has taken them all.
    std::size_t done = 0;
    while (done < size) {
      py::object taken = write(py::bytes(part.data() + done, size - done));
      const std::size_t count = taken.is_none() ? size - done : taken.cast<std::size_t>();
      if (count == 0)
        throw py::value_error("output: the file object took none of the bytes given to its write()");
      done += std::min(count, size - done);
    }
  }
  if (py::hasattr(Out, "flush")) Out.attr("flush")();
}

py::list ExportRecording(const py::handle& Recording, const py::handle& Formats, const py::object& Output,
                         const std::optional<py::dict>& Options, const std::optional<unsigned>& Threads,
                         const py::kwargs& Keywords) {
  // Exports run one at a time, and this thread's runs already: its pages, or a signal handler,
  // called export() again. Waiting would never end.
  if (InExport) {
    PyErr_SetString(
        PyExc_RuntimeError,
        "export() cannot be called from inside the pages of another export: exports run one at a time");
    throw py::error_already_set();
  }
  bool fromDict = false;
  try {
    bool all = false;
    const std::vector<std::string> names = FormatNames(Formats);
    if (names.empty()) throw EArgument("no format: choose one or several (" + RegisteredList() + ")");
    TRunSettings settings;
    settings.Formats = ParseFormats(names, "empty format name", all);
    settings.Several = all || settings.Formats.size() > 1;
    settings.Settings = ParseSettings(Options, Keywords);
    const py::object stream = OutputStream(Output);
    if (!stream.is_none()) CheckOneFile(settings, all);
    std::string output = Output.is_none() || !stream.is_none() ? std::string() : PathBytes(Output, "output");
    settings.Threads = Threads ? std::max(1u, *Threads) : AvailableProcessors();
    TInput input = ReadInput(Recording);
    fromDict = input.Kind != TInput::File;
    std::optional<TScratchFolder> scratch;
    if (!stream.is_none()) {
      scratch.emplace();
      output = scratch->Path + "/" + input.Stem + "." + LowerExtension(*settings.Formats[0].Class);
    }
    const auto plain = [&](const std::string& Message) {
      return scratch ? scratch->Plain(Message) : Message;
    };
    TRunOutcome outcome;
    {
      TExportTurn turn;
      py::gil_scoped_release release;
      outcome = Export(input, std::move(settings), output);
    }
    if (!outcome.InputError.empty())
      Raise(RecordingErrorClass, fromDict ? WithoutTextPlace(outcome.InputError) : outcome.InputError);
    if (outcome.Failed()) {
      const std::vector<std::string> none;
      Raise(ExportErrorClass, plain(outcome.Failures()), scratch ? &none : &outcome.Files);
    }
    for (const TJobOutcome& job : outcome.Jobs)
      for (const std::string& w : job.Warnings) {
        py::str message = MessageText(plain(w));
        const char* text = PyUnicode_AsUTF8(message.ptr());
        if (!text || PyErr_WarnEx(ExportWarningClass, text, 1) != 0) throw py::error_already_set();
      }
    if (scratch) {
      CopyToStream(output, stream);
      return py::list();
    }
    return FileNameList(outcome.Files);
  } catch (const ERecordingError& e) {
    Raise(RecordingErrorClass, fromDict ? WithoutTextPlace(e.what()) : std::string(e.what()));
  } catch (const EOptionError& e) {
    Raise(OptionErrorClass, e.what());
  } catch (const EArgument& e) {
    Raise(OptionErrorClass, e.what());
  } catch (const EExportRefused& e) {
    Raise(OptionErrorClass, e.what());
  } catch (const EExportFolder& e) {
    const std::vector<std::string> none;  // nothing was written
    Raise(ExportErrorClass, e.what(), &none);
  } catch (const py::error_already_set&) {
    throw;  // a Python exception, from the pages' iterable or a signal handler
  } catch (const py::builtin_exception&) {
    throw;  // a TypeError of the arguments
  } catch (const std::exception& e) {
    Raise(ErrorClass, e.what());
  }
}

// The file of a one-file format as bytes: export() to an io.BytesIO.
py::bytes ExportBytes(const py::handle& Recording, const py::handle& Format,
                      const std::optional<py::dict>& Options, const std::optional<unsigned>& Threads,
                      const py::kwargs& Keywords) {
  py::object buffer = py::module_::import("io").attr("BytesIO")();
  ExportRecording(Recording, Format, buffer, Options, Threads, Keywords);
  return buffer.attr("getvalue")();
}

py::list FormatList() {
  py::list list;
  for (const TFormat& f : RegisteredFormats()) list.append(std::string(f.Token));
  return list;
}

// A picture for a recording given as a dict: a PNG or JPEG file's bytes, checked when it is made.
// In the recording it is written as {"data": base64, "description": ...}.
struct TPythonPicture {
  TPicture Picture;
};

std::string TypeNameOf(const py::handle& Value) {
  return py::str(py::type::handle_of(Value).attr("__name__"));
}

TPythonPicture PictureFromBytes(const py::handle& Data, const std::string& Description) {
  if (!py::isinstance<py::bytes>(Data) && !py::isinstance<py::bytearray>(Data) &&
      !py::isinstance<py::memoryview>(Data))
    throw py::type_error("Picture(): data: expected the bytes of a PNG or JPEG file, found " +
                         TypeNameOf(Data));
  PyObject* bytes = PyBytes_FromObject(Data.ptr());  // a copy, whichever of the three
  if (!bytes) throw py::error_already_set();
  std::string data = py::reinterpret_steal<py::bytes>(bytes);
  try {
    return {TPicture::FromBytes(std::move(data), Description)};
  } catch (const EInvalidPicture& e) {
    throw py::value_error(std::string("Picture(): ") + e.what());
  }
}

TPythonPicture PictureFromFile(const py::handle& Path, const std::string& Description) {
  const std::string name = PathBytes(Path, "path");
  try {
    // Read as a recording's picture files are: a regular file of at most 1 GB (not /dev/zero).
    recording::TPictureFiles files{fs::path()};
    return {files.Load(name).WithDescription(Description)};
  } catch (const EInvalidPicture& e) {
    throw py::value_error(std::string("Picture.from_file(): ") + e.what());
  }
}

// What json.dumps cannot write itself, as the recording writes it: a Picture as its object; a number
// of another type (a Decimal, a Fraction, numpy's) as an int when it is whole, else as a float, as
// plain a meaning as a number has. Anything else is refused (TypeError), and ToJson says where.
py::object JsonValue(const py::handle& Value) {
  if (py::isinstance<TPythonPicture>(Value)) {
    const TPicture& picture = Value.cast<const TPythonPicture&>().Picture;
    py::dict json;
    py::bytes bytes(picture.Bytes().data(), picture.Bytes().size());
    json["data"] = py::module_::import("base64").attr("b64encode")(bytes).attr("decode")("ascii");
    if (!picture.Description().empty()) json["description"] = picture.Description();
    return json;
  }
  py::module_ numbers = py::module_::import("numbers");
  if (py::isinstance(Value, numbers.attr("Integral")))
    return py::int_(py::reinterpret_borrow<py::object>(Value));
  if (py::isinstance(Value, numbers.attr("Real")) ||
      py::isinstance(Value, py::module_::import("decimal").attr("Decimal"))) {
    py::object number = py::reinterpret_borrow<py::object>(Value);
    // A whole number stays exact however large; NaN and infinity go on as floats, which the reader
    // refuses with its message.
    if (py::bool_(Value.attr("__eq__")(Value)) &&
        !py::module_::import("math").attr("isinf")(number).cast<bool>() &&
        py::bool_(Value.attr("__mod__")(py::int_(1)).attr("__eq__")(py::int_(0))))
      return py::int_(number);
    return py::float_(number);
  }
  throw py::type_error("Object of type " + TypeNameOf(Value) + " is not JSON serializable");
}

// The items of a page as the recording writes them, checked for their types here (their values
// are the reader's to check, with its messages).
py::object Number(const char* Call, const char* Name, const py::handle& Value) {
  if (py::isinstance<py::bool_>(Value) ||
      !(py::isinstance<py::int_>(Value) || py::isinstance<py::float_>(Value)))
    throw py::type_error(std::string(Call) + "(): " + Name +
                         ": expected a number (tenths of a millimetre), found " + TypeNameOf(Value));
  return py::reinterpret_borrow<py::object>(Value);
}

py::object Colour(const char* Call, const char* Name, const py::handle& Value) {
  if (py::isinstance<py::bool_>(Value) ||
      !(py::isinstance<py::int_>(Value) || py::isinstance<py::str>(Value)))
    throw py::type_error(std::string(Call) + "(): " + Name +
                         ": expected a colour \"#RRGGBB\" or a TColor int, found " + TypeNameOf(Value));
  return py::reinterpret_borrow<py::object>(Value);
}

py::dict TextItem(const py::handle& X, const py::handle& Y, const py::handle& Text, const py::object& Font,
                  const py::object& Background, const py::object& Align, const py::object& Link) {
  py::dict item;
  item["x"] = Number("text", "x", X);
  item["y"] = Number("text", "y", Y);
  if (!py::isinstance<py::str>(Text))
    throw py::type_error("text(): text: expected a str, found " + TypeNameOf(Text));
  item["text"] = Text;
  if (!Font.is_none()) {
    if (!py::isinstance<py::str>(Font) && !py::isinstance<py::dict>(Font))
      throw py::type_error("text(): font: expected a font name (str) or a font dict, found " +
                           TypeNameOf(Font));
    item["font"] = Font;
  }
  if (!Background.is_none()) item["background"] = Colour("text", "background", Background);
  if (!Align.is_none()) {
    if (!py::isinstance<py::str>(Align))
      throw py::type_error("text(): align: expected \"left\", \"right\" or \"center\", found " +
                           TypeNameOf(Align));
    item["align"] = Align;
  }
  if (!Link.is_none()) {
    if (py::isinstance<py::str>(Link)) {
      item["link"] = Link;
    } else if (py::isinstance<py::int_>(Link) && !py::isinstance<py::bool_>(Link)) {
      py::dict page;
      page["page"] = Link;
      item["link"] = page;
    } else {
      throw py::type_error("text(): link: expected a web address (str) or a page number (int), found " +
                           TypeNameOf(Link));
    }
  }
  return item;
}

py::dict LineItem(const py::handle& X1, const py::handle& Y1, const py::handle& X2, const py::handle& Y2,
                  const py::handle& Width, const py::object& Color, bool Dash) {
  py::dict item;
  item["kind"] = "line";
  item["x1"] = Number("line", "x1", X1);
  item["y1"] = Number("line", "y1", Y1);
  item["x2"] = Number("line", "x2", X2);
  item["y2"] = Number("line", "y2", Y2);
  item["width"] = Number("line", "width", Width);
  if (!Color.is_none()) item["color"] = Colour("line", "color", Color);
  if (Dash) item["style"] = "dash";
  return item;
}

py::dict BoxItem(const py::handle& X, const py::handle& Y, const py::handle& Width, const py::handle& Height,
                 const py::object& Fill, const py::object& Border, const py::object& BorderColor,
                 bool BorderDash) {
  py::dict item;
  item["kind"] = "box";
  item["x"] = Number("box", "x", X);
  item["y"] = Number("box", "y", Y);
  item["width"] = Number("box", "width", Width);
  item["height"] = Number("box", "height", Height);
  if (!Fill.is_none()) item["fill"] = Colour("box", "fill", Fill);
  if (!Border.is_none()) {
    py::dict pen;
    pen["width"] = Number("box", "border", Border);
    if (!BorderColor.is_none()) pen["color"] = Colour("box", "border_color", BorderColor);
    if (BorderDash) pen["style"] = "dash";
    item["border"] = pen;
  }
  return item;
}

py::dict PictureItem(const py::handle& X, const py::handle& Y, const py::handle& Width,
                     const py::handle& Height, const py::handle& Picture) {
  if (!py::isinstance<TPythonPicture>(Picture) && !py::isinstance<py::str>(Picture))
    throw py::type_error(
        "picture(): picture: expected a veltofilters.Picture or the name of one of the "
        "recording's \"pictures\" (str), found " +
        TypeNameOf(Picture));
  py::dict item;
  item["kind"] = "picture";
  item["x"] = Number("picture", "x", X);
  item["y"] = Number("picture", "y", Y);
  item["width"] = Number("picture", "width", Width);
  item["height"] = Number("picture", "height", Height);
  item["picture"] = Picture;
  return item;
}

PyObject* NewClass(py::module_& Module, const char* Name, PyObject* Base, const char* Doc) {
  std::string full = std::string("veltofilters.") + Name;
  PyObject* c = PyErr_NewExceptionWithDoc(full.c_str(), Doc, Base, nullptr);
  if (!c) throw py::error_already_set();
  Module.add_object(Name, py::handle(c));
  return c;
}

}  // namespace

}  // namespace velto::python

// The extension module of the package veltofilters (veltofilters/__init__.py), which presents what
// it holds as its own.
PYBIND11_MODULE(_veltofilters, m) {
  using namespace velto::python;
  // Each docstring begins with its function's signature in the form Python reads from it
  // ("name(arguments)" then a line "--"), which gives inspect.signature the arguments' names and
  // defaults; pybind11's own would name no defaults (py::none() is shown as "None" but is untyped).
  py::options options;
  options.disable_function_signatures();
  m.doc() =
      "Exports report recordings to HTML, CSS2, RTF, PDF, XLS, XLSX, WK1, WQ1, BMP, JPEG and PNG files.\n\n"
      "A recording is the paper, the fonts, the options and the pages of text runs of a report, as\n"
      "velto-export reads it from a .json or .jsonl file; see export().";
  velto::SetTextEncoding(velto::TTextEncoding::Utf8);

  ErrorClass =
      NewClass(m, "Error", PyExc_Exception, "An export that could not be done; the message says why.");
  RecordingErrorClass = NewClass(
      m, "RecordingError", ErrorClass,
      "A bad recording: the message names the file, the line and column, the path inside the\n"
      "recording and what was expected; for a dict, only the path inside it (\"pages[0].runs[0]: ...\").");
  py::tuple optionBases = py::make_tuple(py::handle(ErrorClass), py::handle(PyExc_ValueError));
  OptionErrorClass =
      NewClass(m, "OptionError", optionBases.ptr(),
               "An unknown format or option, a bad option value, or an output the export must not write\n"
               "over (the recording itself, by any name or link; a file two of its files would share).");
  ExportErrorClass = NewClass(
      m, "ExportError", ErrorClass,
      "One or several formats failed, one line each (\"pdf: ...\"); the attribute files lists the files\n"
      "that the other formats completed.");
  ExportWarningClass = NewClass(m, "ExportWarning", PyExc_UserWarning,
                                "A limit of a format that changed its output (the export went on).");
  // The name of earlier versions, kept for the programs that catch it; not in __all__, so that
  // "from veltofilters import *" leaves the built-in Warning alone.
  m.attr("Warning") = py::handle(ExportWarningClass);
  m.attr("__version__") = velto::Version();

  m.def("export", &ExportRecording, py::arg("recording"), py::arg("formats"), py::kw_only(),
        py::arg("output") = py::none(), py::arg("options") = py::none(), py::arg("threads") = py::none(),
        R"(export(recording, formats, *, output=None, options=None, threads=None, **keywords)
--

Exports a recording and returns the files written, in the order they were completed.

recording: a dict in the recording format ({"paper": ..., "fonts": ..., "options": ...,
  "pages": [...]}); a dict whose "pages" is any other iterable, a generator say, of page dicts,
  pulled one at a time as the export goes, so that memory stays flat whatever the number of
  pages; or the path (str or os.PathLike) of a .json document or a .jsonl stream.
formats: "pdf", "pdf,html", "all", or a list of such names (see formats()).
output: with one format, the file to write (default <stem>.<extension> in the current folder);
  with several, the folder that gets a folder for each format, <output>/<format>/<stem>.<ext>
  (default the current folder). The stem is the file's, or "report" for a dict. A binary file
  object (an open file, io.BytesIO) takes the file of one format that writes one file (rtf, pdf,
  xls, xlsx, wk1, wq1), and "-" writes it to standard output (sys.stdout.buffer); both return [].
  See export_bytes() for the bytes themselves.
options: options as {"html.title": "Sales"} or {"html": {"title": "Sales"}}.
threads: threads an export may use (default: the processors available).
keywords: options too, <format>_<field>=value, html_title="Sales" for html.title; they win over
  options, which win over the recording's own. Values are str, bool or int.

Raises RecordingError for a bad recording, OptionError for a bad format or option, ExportError
when a format failed, Error otherwise; each message is the one velto-export prints after
"velto-export: error: ", but that a recording given as a dict is named by the place in it
("pages[0].runs[0]: ..."). A value a recording cannot hold (bytes, a set, any other object; a
Decimal or another number type is taken as a number) raises TypeError naming its place too. What
the formats had to say without failing comes as warnings of the class veltofilters.ExportWarning.
A file name with a NUL raises ValueError, as open() does.

Exports from several threads run one at a time, each with its own options; a thread waits for its
turn with the GIL released. export() called from the pages of an export on their own thread (or
from a signal handler while it runs) raises RuntimeError.)");
  m.def("export_bytes", &ExportBytes, py::arg("recording"), py::arg("format"), py::kw_only(),
        py::arg("options") = py::none(), py::arg("threads") = py::none(),
        R"(export_bytes(recording, format, *, options=None, threads=None, **keywords)
--

Exports a recording to one format that writes one file (rtf, pdf, xls, xlsx, wk1, wq1) and
returns the file's bytes; the arguments and errors are export()'s.)");
  py::class_<TPythonPicture>(m, "Picture", R"(Picture(data, description="")

A PNG or JPEG picture for a recording given as a dict: data is the bytes of the file, checked at
once (ValueError says what is wrong: not PNG or JPEG, cut short, more than 30,000 pixels a side or
100 megapixels). description is the text shown where the picture cannot be seen. A Picture goes
anywhere a picture object goes in a recording, as in its "pictures" (given once there and named
by the pages, it is written once whatever the number of pages).)")
      .def(py::init([](const py::handle& Data, const std::string& Description) {
             return PictureFromBytes(Data, Description);
           }),
           py::arg("data"), py::arg("description") = "",
           "__init__(self, data, description='')\n--\n\nA picture of the bytes data of a PNG or JPEG file.")
      .def_static("from_file", &PictureFromFile, py::arg("path"), py::arg("description") = "",
                  "from_file(path, description='')\n--\n\nThe picture in the PNG or JPEG file path.")
      .def_property_readonly("width", [](const TPythonPicture& P) { return P.Picture.PixelWidth(); })
      .def_property_readonly("height", [](const TPythonPicture& P) { return P.Picture.PixelHeight(); })
      .def_property_readonly("format",
                             [](const TPythonPicture& P) {
                               return P.Picture.Format() == velto::TPictureFormat::pfPNG ? "png" : "jpeg";
                             })
      .def_property_readonly("description", [](const TPythonPicture& P) { return P.Picture.Description(); })
      .def_property_readonly("data",
                             [](const TPythonPicture& P) {
                               return py::bytes(P.Picture.Bytes().data(), P.Picture.Bytes().size());
                             })
      .def("__repr__", [](const TPythonPicture& P) {
        return std::string("<veltofilters.Picture ") +
               (P.Picture.Format() == velto::TPictureFormat::pfPNG ? "PNG " : "JPEG ") +
               std::to_string(P.Picture.PixelWidth()) + "x" + std::to_string(P.Picture.PixelHeight()) + ">";
      });
  SetJsonDefault(py::cpp_function(&JsonValue));

  m.def("text", &TextItem, py::arg("x"), py::arg("y"), py::arg("text"), py::kw_only(),
        py::arg("font") = py::none(), py::arg("background") = py::none(), py::arg("align") = py::none(),
        py::arg("link") = py::none(),
        R"(text(x, y, text, *, font=None, background=None, align=None, link=None)
--

A text run of a page's "runs", as the recording writes it. link: a web address (http, https or
mailto) or a page number from 1 that the text leads to.)");
  m.def("line", &LineItem, py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"), py::kw_only(),
        py::arg("width") = 1, py::arg("color") = py::none(), py::arg("dash") = false,
        R"(line(x1, y1, x2, y2, *, width=1, color=None, dash=False)
--

A line from (x1, y1) to (x2, y2), for a page's "runs"; width is the pen's, in tenths of a
millimetre (0 draws nothing); color defaults to black.)");
  m.def("box", &BoxItem, py::arg("x"), py::arg("y"), py::arg("width"), py::arg("height"), py::kw_only(),
        py::arg("fill") = py::none(), py::arg("border") = py::none(), py::arg("border_color") = py::none(),
        py::arg("border_dash") = false,
        R"(box(x, y, width, height, *, fill=None, border=None, border_color=None, border_dash=False)
--

A rectangle, for a page's "runs": fill is its colour (None: not filled), border the width of its
frame in tenths of a millimetre (None: no frame), black unless border_color.)");
  m.def("picture", &PictureItem, py::arg("x"), py::arg("y"), py::arg("width"), py::arg("height"),
        py::arg("picture"),
        R"(picture(x, y, width, height, picture)
--

A picture scaled to the rectangle, for a page's "runs": a Picture, or the name of one of the
recording's "pictures".)");
  m.def("formats", &FormatList,
        "formats()\n--\n\nThe names of the formats, in the order they are registered.");

  // What "from veltofilters import *" gives: every public name but the old Warning.
  py::list all;
  for (const py::handle name : m.attr("__dict__").attr("keys")()) {
    const std::string n = py::str(name);
    if (!n.starts_with("_") && n != "Warning") all.append(name);
  }
  m.attr("__all__") = all;
}

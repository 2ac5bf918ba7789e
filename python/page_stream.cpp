#include "python/page_stream.h"

#include <string>
#include <utility>

namespace py = pybind11;

namespace velto::python {

namespace {
// Never released: it would be released after the interpreter that owns it.
py::object* JsonDefault = nullptr;
}  // namespace

void SetJsonDefault(py::object Default) {
  if (!JsonDefault) JsonDefault = new py::object();
  *JsonDefault = std::move(Default);
}

namespace {

std::string TypeName(const py::handle& Value) { return py::str(py::type::handle_of(Value).attr("__name__")); }

// Why Value cannot go in a recording, for the message.
std::string WhyNot(const py::handle& Value) {
  const std::string type = TypeName(Value);
  if (py::isinstance<py::bytes>(Value) || py::isinstance<py::bytearray>(Value))
    return "a " + type +
           " value cannot go in a recording: decode it to str (a picture's bytes go in a "
           "veltofilters.Picture)";
  if (py::isinstance<py::set>(Value) || py::isinstance<py::frozenset>(Value))
    return "a " + type + " cannot go in a recording: it has no order, give a list or a tuple";
  return "a " + type +
         " cannot go in a recording: it holds dict, list, tuple, str, int, float, bool and None "
         "values (and veltofilters.Picture)";
}

// The place of the first value under Value that json.dumps cannot write: (path, message), or an
// empty message when every value can be written (the TypeError came from elsewhere).
std::pair<std::string, std::string> FindUnwritable(const py::handle& Value, const std::string& Path,
                                                   int Depth) {
  if (Depth > 200) return {};  // json.dumps says what is wrong with a structure that deep itself
  if (py::isinstance<py::dict>(Value)) {
    for (auto [key, item] : py::reinterpret_borrow<py::dict>(Value)) {
      if (!py::isinstance<py::str>(key) && !py::isinstance<py::int_>(key) &&
          !py::isinstance<py::float_>(key) && !key.is_none())
        return {Path, "a key of type " + TypeName(key) + ": the keys of a dict are str"};
      const std::string name = py::str(key);
      auto found = FindUnwritable(item, Path.empty() ? name : Path + "." + name, Depth + 1);
      if (!found.second.empty()) return found;
    }
    return {};
  }
  if (py::isinstance<py::list>(Value) || py::isinstance<py::tuple>(Value)) {
    std::size_t i = 0;
    for (const py::handle item : Value) {
      auto found = FindUnwritable(item, Path + "[" + std::to_string(i++) + "]", Depth + 1);
      if (!found.second.empty()) return found;
    }
    return {};
  }
  if (py::isinstance<py::str>(Value) || py::isinstance<py::int_>(Value) ||
      py::isinstance<py::float_>(Value) || Value.is_none())
    return {};
  // What the default function takes (a Picture, a number) writes; the rest is named.
  try {
    (*JsonDefault)(Value);
    return {};
  } catch (const py::error_already_set& e) {
    if (!e.matches(PyExc_TypeError)) throw;
  }
  return {Path, WhyNot(Value)};
}

}  // namespace

std::string ToJson(const py::object& Dumps, const py::handle& Value, const std::string& Path) {
  // ensure_ascii=False keeps the texts as they are; a lone surrogate, which UTF-8 cannot hold,
  // raises UnicodeEncodeError here.
  py::object text;
  try {
    text = JsonDefault ? Dumps(Value, py::arg("ensure_ascii") = false, py::arg("default") = *JsonDefault)
                       : Dumps(Value, py::arg("ensure_ascii") = false);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_TypeError) || !JsonDefault) throw;
    // json.dumps names the type only: the caller is told where the value is in their own data.
    auto [path, message] = FindUnwritable(Value, Path, 0);
    if (message.empty()) throw;
    // Raised as a Python error, which leaves the reader as it is (it may run inside the reader).
    const std::string full = (path.empty() ? std::string("recording") : path) + ": " + message;
    PyErr_SetString(PyExc_TypeError, full.c_str());
    throw py::error_already_set();
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (!utf8) throw py::error_already_set();
  return std::string(utf8, static_cast<std::size_t>(size));
}

TPageStreamBuf::TPageStreamBuf(const py::dict& Header, const py::iterable& Pages)
    : Dumps(py::module_::import("json").attr("dumps")), HeaderJson(Header), Pages(py::iter(Pages)) {}

TPageStreamBuf::~TPageStreamBuf() {
  py::gil_scoped_acquire gil;
  // Emptied here, while the GIL is held: the members' own destructors run after gil has gone, and
  // then find nothing to release.
  Dumps = py::object();
  HeaderJson = py::object();
  Pages = py::iterator();
}

bool TPageStreamBuf::NextLine() {
  if (!HeaderSent) {
    Line = ToJson(Dumps, HeaderJson);
    HeaderJson = py::object();
    HeaderSent = true;
  } else {
    PyObject* page = PyIter_Next(Pages.ptr());
    if (!page) {
      if (PyErr_Occurred()) throw py::error_already_set();
      return false;
    }
    Line =
        ToJson(Dumps, py::reinterpret_steal<py::object>(page), "pages[" + std::to_string(PageIndex++) + "]");
  }
  Line += '\n';
  return true;
}

TPageStreamBuf::int_type TPageStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (Ended) return traits_type::eof();
  {
    py::gil_scoped_acquire gil;
    if (!NextLine()) {
      Ended = true;
      Line.clear();
      Line.shrink_to_fit();
      return traits_type::eof();
    }
  }
  // Line holds at least its '\n', so the read of *gptr() below is valid.
  setg(Line.data(), Line.data(), Line.data() + Line.size());
  return traits_type::to_int_type(*gptr());
}

}  // namespace velto::python

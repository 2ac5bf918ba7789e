#include "python/page_stream.h"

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

std::string ToJson(const py::object& Dumps, const py::handle& Value) {
  // ensure_ascii=False keeps the texts as they are; a lone surrogate, which UTF-8 cannot hold,
  // raises UnicodeEncodeError here.
  py::object text = JsonDefault
                        ? Dumps(Value, py::arg("ensure_ascii") = false, py::arg("default") = *JsonDefault)
                        : Dumps(Value, py::arg("ensure_ascii") = false);
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (!utf8) throw py::error_already_set();
  return std::string(utf8, static_cast<std::size_t>(size));
}

TPageStreamBuf::TPageStreamBuf(const py::dict& Header, const py::iterable& Pages)
    : Dumps(py::module_::import("json").attr("dumps")), HeaderJson(Header), Pages(py::iter(Pages)) {}

TPageStreamBuf::~TPageStreamBuf() {
  py::gil_scoped_acquire gil;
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
    Line = ToJson(Dumps, py::reinterpret_steal<py::object>(page));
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
  setg(Line.data(), Line.data(), Line.data() + Line.size());
  return traits_type::to_int_type(*gptr());
}

}  // namespace velto::python

/*
 * Converts between JSON documents and Python objects by recursing through containers and choosing
 * a branch by each value's type. Towards Python, a value without a counterpart becomes None;
 * towards JSON, it is refused with a ParamsFileError that carries the key path gathered on the way
 * down. Both directions create or inspect Python objects, so the caller must hold the
 * interpreter's lock.
 */
#include "python/json_objects.h"

#include <cmath>

#include "json/params_file.h"

namespace py = pybind11;

namespace vor::python {

using nlohmann::json;

py::object ToPython(const json& j) {
  switch (j.type()) {
    case json::value_t::object: {
      py::dict d;
      for (const auto& [key, value] : j.items()) d[py::str(key)] = ToPython(value);
      return d;
    }
    case json::value_t::array: {
      py::list l;
      for (const json& v : j) l.append(ToPython(v));
      return l;
    }
    case json::value_t::string:
      return py::str(j.get_ref<const std::string&>());
    case json::value_t::boolean:
      return py::bool_(j.get<bool>());
    case json::value_t::number_integer:
      return py::int_(j.get<std::int64_t>());
    // Kept apart from the signed case so that values above 2^63 - 1 keep their sign and digits.
    case json::value_t::number_unsigned:
      return py::int_(j.get<std::uint64_t>());
    case json::value_t::number_float: {
      const double v = j.get<double>();
      if (!std::isfinite(v)) return py::none();
      return py::float_(v);
    }
    default:
      return py::none();
  }
}

namespace {

// Deeper than any parameter set; a dict that holds itself would recurse for ever.
constexpr int kMaxDepth = 64;

// The path grows with each level, so a bad value in {"a": [{"b": x}]} is reported at a[1].b.
json Convert(const py::handle& o, const std::string& name, const std::string& path, int depth = 0) {
  const auto fail = [&](const std::string& reason) {
    const std::string where = path.empty() ? "(top level)" : path;
    throw ParamsFileError(name + ": " + where + ": " + reason, where);
  };
  if (depth > kMaxDepth) fail("nested too deeply (a dict or list that holds itself?)");
  if (o.is_none()) return nullptr;
  // bool before int: True is an int to Python.
  if (py::isinstance<py::bool_>(o)) return o.cast<bool>();
  if (py::isinstance<py::str>(o)) return o.cast<std::string>();
  if (py::isinstance<py::dict>(o)) {
    json j = json::object();
    for (const auto& [key, value] : o.cast<py::dict>()) {
      if (!py::isinstance<py::str>(key)) fail("keys must be texts, not " + std::string(py::str(py::type::of(key))));
      const std::string k = key.cast<std::string>();
      j[k] = Convert(value, name, path.empty() ? k : path + "." + k, depth + 1);
    }
    return j;
  }
  if (py::isinstance<py::list>(o) || py::isinstance<py::tuple>(o)) {
    json j = json::array();
    std::size_t i = 0;
    // Rows are counted from 1 in messages, as the editor counts them.
    for (const py::handle item : o) j.push_back(Convert(item, name, path + "[" + std::to_string(++i) + "]", depth + 1));
    return j;
  }
  // An object with both __index__ and __float__, such as a Python int, falls through to the
  // integer branch, where no digits are lost to a double.
  if (py::isinstance<py::float_>(o) || (!py::hasattr(o, "__index__") && py::hasattr(o, "__float__"))) {
    const double v = py::float_(py::reinterpret_borrow<py::object>(o)).cast<double>();
    if (!std::isfinite(v)) fail("a finite number is expected");
    return v;
  }
  if (py::hasattr(o, "__index__")) {
    // PyNumber_Index returns a new reference, which v takes over, or null with the Python error
    // already set.
    const py::int_ v = py::reinterpret_steal<py::int_>(PyNumber_Index(o.ptr()));
    if (!v) throw py::error_already_set();
    try {
      // The cast throws outside the signed 64-bit range, so 2^63 is refused rather than wrapped.
      return v.cast<std::int64_t>();
    } catch (const py::cast_error&) {
      fail("the integer " + std::string(py::str(static_cast<py::handle>(v))) + " is too large");
    }
  }
  fail("a value of type " + std::string(py::str(py::type::of(o).attr("__name__"))) + " cannot be read");
  // Not reached, since fail throws; it gives the function a return on its last path.
  return nullptr;
}

}  // namespace

json FromPython(const py::handle& o, const std::string& name) { return Convert(o, name, ""); }

}  // namespace vor::python

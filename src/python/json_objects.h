#pragma once
// JSON documents as Python objects and back, so that the module speaks the keys
// of the parameter and result files without a list of its own.

#include <string>

#include <nlohmann/json.hpp>
#include <pybind11/pybind11.h>

namespace vor::python {

// Objects, arrays, texts, numbers, true/false and null as dict, list, str, int,
// float, bool and None. A number that is not finite becomes None, as it does in
// the written files.
pybind11::object ToPython(const nlohmann::json& j);

// The reverse: dict (text keys), list or tuple, str, bool, int (or any object
// with __index__, such as NumPy's integers), float (or __float__), None. Raises
// ParameterError naming `name` and the key path for anything else.
nlohmann::json FromPython(const pybind11::handle& o, const std::string& name);

}  // namespace vor::python

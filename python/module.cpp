// The module tarvel._tarvel: the C++ core for Python (the package tarvel re-exports it).
#include <pybind11/pybind11.h>

#include "python/bindings.h"
#include "python/python_types.h"

PYBIND11_MODULE(_tarvel, module) {
  module.doc() = "Tarvel's core for Python: see the package tarvel.";
  module.attr("__version__") = TARVEL_VERSION;
  tarvel::python::LoadPythonTypes();
  tarvel::python::BindTimings(module);
  tarvel::python::BindRepeater(module);
  tarvel::python::BindCounterModel(module);
}

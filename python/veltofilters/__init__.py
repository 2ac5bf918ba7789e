# The functions and classes are those of the extension module _veltofilters, presented as the
# package's own; the type stubs beside this file (__init__.pyi) describe them for editors and mypy.
from veltofilters import _veltofilters
from veltofilters._veltofilters import *  # noqa: F401,F403  (the names of its __all__)
from veltofilters._veltofilters import Warning  # noqa: F401  (the old name of ExportWarning)

__doc__ = _veltofilters.__doc__  # one text, the extension's, for help(veltofilters)
__version__: str = _veltofilters.__version__
__all__ = list(_veltofilters.__all__)

# Where a name is shown (help(), a traceback, repr), it is veltofilters' own.
for _name in __all__:
    try:
        getattr(_veltofilters, _name).__module__ = __name__
    except (AttributeError, TypeError):
        pass  # the functions of an extension module keep the module they were made in
del _name

# The types of veltofilters, for editors and mypy. A new function goes in the section it belongs
# to, with its arguments named and typed as at run time (inspect.signature shows them); its name
# goes in __all__.
import os
from collections.abc import Iterable, Mapping, Sequence
from typing import Any, Protocol, Union

__version__: str
__all__ = [
    "Error",
    "RecordingError",
    "OptionError",
    "ExportError",
    "ExportWarning",
    "export",
    "export_bytes",
    "Picture",
    "text",
    "line",
    "box",
    "picture",
    "formats",
]

# The path of a file or folder, as open() takes it.
_StrPath = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

class _BinaryWriter(Protocol):
    """What a file object that takes an export needs: write(bytes)."""
    def write(self, data: bytes, /) -> Any: ...

# A recording given as a dict: "paper", "fonts", "options", "pictures" and "pages" (a list, or any
# iterable of page dicts, pulled a page at a time).
_Recording = Union[Mapping[str, Any], _StrPath]
# "pdf", "pdf,html", "all", or a list of such names.
_Formats = Union[str, Sequence[str]]
# An option's value: str, bool (yes or no) or int.
_OptionValue = Union[str, bool, int]
_Options = Mapping[str, Union[_OptionValue, Mapping[str, _OptionValue]]]
# A colour: "#RRGGBB" or a TColor int.
_Colour = Union[str, int]
# A length in tenths of a millimetre.
_Number = Union[int, float]

# Errors and warnings.
class Error(Exception): ...
class RecordingError(Error): ...
class OptionError(Error, ValueError): ...

class ExportError(Error):
    files: list[str]

class ExportWarning(UserWarning): ...

Warning = ExportWarning

# Exports.
def export(
    recording: _Recording,
    formats: _Formats,
    *,
    output: Union[_StrPath, _BinaryWriter, None] = None,
    options: Union[_Options, None] = None,
    threads: Union[int, None] = None,
    **keywords: _OptionValue,
) -> list[str]: ...
def export_bytes(
    recording: _Recording,
    format: str,
    *,
    options: Union[_Options, None] = None,
    threads: Union[int, None] = None,
    **keywords: _OptionValue,
) -> bytes: ...
def formats() -> list[str]: ...

# Pictures.
class Picture:
    def __init__(self, data: Union[bytes, bytearray, memoryview], description: str = "") -> None: ...
    @staticmethod
    def from_file(path: _StrPath, description: str = "") -> Picture: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def format(self) -> str: ...
    @property
    def description(self) -> str: ...
    @property
    def data(self) -> bytes: ...

# The items of a page's "runs", as the recording writes them.
def text(
    x: _Number,
    y: _Number,
    text: str,
    *,
    font: Union[str, Mapping[str, Any], None] = None,
    background: Union[_Colour, None] = None,
    align: Union[str, None] = None,
    link: Union[str, int, None] = None,
) -> dict[str, Any]: ...
def line(
    x1: _Number,
    y1: _Number,
    x2: _Number,
    y2: _Number,
    *,
    width: _Number = 1,
    color: Union[_Colour, None] = None,
    dash: bool = False,
) -> dict[str, Any]: ...
def box(
    x: _Number,
    y: _Number,
    width: _Number,
    height: _Number,
    *,
    fill: Union[_Colour, None] = None,
    border: Union[_Number, None] = None,
    border_color: Union[_Colour, None] = None,
    border_dash: bool = False,
) -> dict[str, Any]: ...
def picture(x: _Number, y: _Number, width: _Number, height: _Number, picture: Union[Picture, str]) -> dict[str, Any]: ...

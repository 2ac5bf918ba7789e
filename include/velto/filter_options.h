// What every format's options have in common: whether the host program offers the format, the
// options that programs set by name, and the module's one options object of each format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <velto/filter_library.h>

namespace velto {

class TVeltoFilterOptions {
 public:
  // Class: the writer whose options these are.
  explicit TVeltoFilterOptions(const TExportFilterClass& Class) : Class(&Class) {}
  virtual ~TVeltoFilterOptions() = default;

  // Whether the host program has offered the format. False when created, although every writer is
  // registered at load: it reports the registration only once the host program has set it.
  bool Visible() const { return FVisible; }
  // Stores Value, and registers the writer with the engine when Value is true or withdraws it when
  // false, whether or not the stored value changed.
  void SetVisible(bool Value);

 private:
  const TExportFilterClass* Class;
  bool FVisible = false;
};

// How a program names an option's value: a text, yes or no, a pixel format, one of a few named
// choices, a day as yyyymmdd (a date of the calendar, or empty), a password, or a set of flags.
// A password is a text that may also be read from a file (@FILE, its first line) or an
// environment variable (env:NAME), so that it need not show in a command line; it is UTF-8 of at
// most 127 bytes. A set of flags is a comma list of the Choices' names (their Values or'ed), all
// or none.
enum class TOptionKind : std::uint8_t {
  okText,
  okYesNo,
  okPixelFormat,
  okChoice,
  okDay,
  okPassword,
  okFlags
};

// The longest password, in bytes of UTF-8: what the PDF writer's encryption takes. A longer one is
// refused, never cut, so that the file opens with the password as given.
inline constexpr std::size_t MaxPasswordBytes = 127;

// A named value of a choice option: Name (letter case ignored) sets the one-byte enumeration
// value Value.
struct TOptionChoice {
  std::string_view Name;
  std::uint8_t Value;
};

// An option that programs set by name ("title"): its kind and where it lives in a format's
// options object; a choice option's field is a one-byte enumeration, its names in Choices, and so
// is a flags option's, its flags in Choices. Description, where there is one, tells a user what
// the value means and how to give it, for help texts.
struct TOptionField {
  std::string_view Name;
  TOptionKind Kind;
  void* (*Field)(TVeltoFilterOptions& Options);
  std::span<const TOptionChoice> Choices = {};
  std::string_view Description = {};
};

// The Field function of member Member of options class T.
template <class T, auto Member>
void* OptionFieldOf(TVeltoFilterOptions& Options) {
  return &(static_cast<T&>(Options).*Member);
}

// The options of Filter, a filter of the module's formats: its own, copied from the module's options
// of its format when it was created and read by its jobs, so that filters on two threads may
// differ. Set them before Start; the module's options and the other filters' stay as they are.
// Null for a filter of another kind or of a format without options.
TVeltoFilterOptions* FilterOptions(TExportFilter& Filter);
// The same as options class T (TPDFFilterOptions, ...); null when they are not of that class.
template <class T>
T* FilterOptionsAs(TExportFilter& Filter) {
  return dynamic_cast<T*>(FilterOptions(Filter));
}

// The module's one options object of class T, made with its defaults on first use; the writers
// read it during their jobs, and the options container hands it to host programs.
// ReleaseModuleOptions frees it (module unload), so that the next use starts from the defaults.
// The slot is a plain pointer: it needs no destructor, so unloading at the process's exit may
// still release it.
template <class T>
T*& ModuleOptionsSlot() {
  static T* Slot = nullptr;
  return Slot;
}
template <class T>
T& ModuleOptions() {
  T*& slot = ModuleOptionsSlot<T>();
  if (!slot) slot = new T;
  return *slot;
}
template <class T>
void ReleaseModuleOptions() {
  T*& slot = ModuleOptionsSlot<T>();
  delete slot;
  slot = nullptr;
}

}  // namespace velto

// The engine's registry of export-filter classes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <velto/export_filter.h>

namespace velto {

// A filter class: what the engine knows of a writer before it creates one. Classes are compared
// by identity.
struct TExportFilterClass {
  std::string_view FilterName;
  std::string_view Description;
  std::string_view Extension;
  std::unique_ptr<TExportFilter> (*Create)(const std::string& FileName);
};

// The class reference of writer T, which names its texts in its static member Format (with the
// members FilterName, Description and Extension).
template <class T>
const TExportFilterClass& FilterClassOf() {
  static const TExportFilterClass Class{
      T::Format.FilterName, T::Format.Description, T::Format.Extension,
      [](const std::string& FileName) -> std::unique_ptr<TExportFilter> {
        return std::make_unique<T>(FileName);
      }};
  return Class;
}

class TExportFilterLibrary {
 public:
  constexpr TExportFilterLibrary() = default;

  // Registers a class; a class already registered keeps its one place.
  void AddFilter(const TExportFilterClass& Class);
  // Withdraws a class; a class that is not registered is ignored.
  void RemoveFilter(const TExportFilterClass& Class);

  // The registered classes in order of registration.
  const std::vector<const TExportFilterClass*>& Filters() const { return Registered; }
  bool Contains(const TExportFilterClass& Class) const;
  // Lookups without regard to letter case; null when nothing matches.
  const TExportFilterClass* FindByName(std::string_view FilterName) const;
  const TExportFilterClass* FindByExtension(std::string_view Extension) const;

  // Called after every AddFilter and RemoveFilter call, whatever its effect; for host programs that
  // keep their own list of formats.
  void (*OnChange)(bool Added, const TExportFilterClass& Class) = nullptr;

 private:
  std::vector<const TExportFilterClass*> Registered;
};

// The engine's global registry.
extern constinit TExportFilterLibrary ExportFilterLibrary;

}  // namespace velto

// The common base of the per-format options classes.
#pragma once

namespace velto {

class TVeltoFilterOptions {
 public:
  virtual ~TVeltoFilterOptions() = default;

  // Whether the host program has offered the format. False when created, although every writer is
  // registered at load: it reports the registration only once the host program has set it.
  bool Visible() const { return FVisible; }
  // Stores Value when it differs. Each options class also registers its writer with the engine when
  // Value is true and withdraws it when false, whether or not the stored value changed.
  virtual void SetVisible(bool Value);

 private:
  bool FVisible = false;
};

}  // namespace velto

#pragma once
// A pseudo-terminal that plays a serial CAN adapter: the simulator keeps the
// master side, the tracker opens the slave by name. A fixed link path (a
// symbolic link to the slave) lets the tracker's parameter file name it once
// even though every new terminal gets a new number.

#include <string>

#include "platform/UniqueFd.h"

class PtyLink {
 public:
  PtyLink() = default;
  PtyLink(const PtyLink&) = delete;
  PtyLink& operator=(const PtyLink&) = delete;
  ~PtyLink() { Close(); }

  // Creates the terminal (and the link when `linkPath` is not empty); false,
  // with a message, on failure. The link is never put over anything that
  // stands at the path, except a link left to a terminal that no longer exists.
  bool Open(const std::string& linkPath);
  // Closes both sides and removes the link if it still leads to this
  // terminal: the adapter disappears.
  void Close();
  // True when a link may be made at path (nothing there, or a leftover link
  // to a vanished terminal, which is removed); else false with the reason.
  static bool LinkPathFree(const std::string& path, std::string& why);
  // Takes the master side (non-blocking) for an SLCAN endpoint.
  UniqueFd TakeMaster() { return std::move(master_); }
  const std::string& SlaveName() const { return slaveName_; }

 private:
  UniqueFd master_;
  UniqueFd slave_;  // held open so the master never reads end-of-file while the tracker reopens
  std::string slaveName_;
  std::string linkPath_;
};

// What the filter tells the person watching: that it is in a graph (the tray
// shows its icon while it is) and, in a balloon, what failed or what it did
// instead. Declared here, implemented by the user interface, handed to the
// filter by whoever makes it.
#pragma once

#include <strmif.h>

#include "platform/text.h"

// The filter's control interface; defined with the filter.
struct ISubtitleControl;

namespace zorvi {

enum class NoticeKind { kInformation, kError };

class FilterNotices {
 public:
  virtual ~FilterNotices() = default;
  // The filter joined `graph`. Both pointers are borrowed, no reference
  // taken, until FilterLeftGraph.
  virtual void FilterJoinedGraph(IFilterGraph* graph, ISubtitleControl* control) = 0;
  // The filter leaves its graph, on any thread; neither pointer is used after.
  virtual void FilterLeftGraph() = 0;
  // A notice already worded for the person watching; on any of the filter's
  // threads, with or without its lock.
  virtual void Notify(NoticeKind kind, const Text& text) = 0;
};

}  // namespace zorvi

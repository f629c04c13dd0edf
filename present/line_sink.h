#pragma once
// Header only.
// Where the builders of the lower tree put their lines, top-down: a line before the lines under
// it, and every line under it before its next sibling. The dialog's sink is a tree view
// (TreeViewSink); others write text.
class LineSink {
 public:
  // level 1 is a top-level line; record is the model record the line stands for, or null.
  // text is only borrowed for the call.
  virtual void AddLine(int level, const char* text, const void* record) = 0;

 protected:
  ~LineSink() = default;
};

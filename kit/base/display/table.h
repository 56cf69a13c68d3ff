// The table parts: structure and numbering for assistive technology over ordinary boxes. A
// `Table` holds a `TableCaption`, a `TableHeader` and a `TableBody` (row groups) of `TableRow`s,
// whose cells are `TableHead`s (column headers) and `TableCell`s. Rows and columns are numbered
// from 1 by the caller; the whole table's counts are given when only part of it is drawn.
// Layout and look are the caller's.
//
//   Table("files").row_count(total + 1).column_count(2).accessibility_label("Files")
//       .child(TableHeader("files-head").child(TableRow("files-head-row", 1)
//           .child(TableHead("files-name", 1).child("Name"))
//           .child(TableHead("files-size", 2).child("Size"))))
//       .child(TableBody("files-body").children(rows))
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <source_location>
#include <utility>

#include "kit/base/display/div_part.h"
#include "zoda/base/shared_string.h"

namespace dedo_rive::display {

using zoda::AnyElement;
using zoda::App;
using zoda::Window;

class Table : public DivPart<Table> {
 public:
  using DivPart::DivPart;

  // The rows of the whole table, header rows included.
  Table&& row_count(size_t count) && {
    row_count_ = count;
    return std::move(*this);
  }
  Table&& column_count(size_t count) && {
    column_count_ = count;
    return std::move(*this);
  }
  Table&& accessibility_label(zoda::SharedString label) && {
    label_ = std::move(label);
    return std::move(*this);
  }

  AnyElement render(Window& window, App& app) &&;

 private:
  std::optional<zoda::SharedString> label_;
  std::optional<size_t> row_count_;
  std::optional<size_t> column_count_;
};

// The header rows of a table.
class TableHeader : public DivPart<TableHeader> {
 public:
  using DivPart::DivPart;
  AnyElement render(Window& window, App& app) &&;
};

// The body rows of a table.
class TableBody : public DivPart<TableBody> {
 public:
  using DivPart::DivPart;
  AnyElement render(Window& window, App& app) &&;
};

// A table's title; announced as ordinary content.
class TableCaption : public DivPart<TableCaption> {
 public:
  using DivPart::DivPart;
  AnyElement render(Window& window, App& app) &&;
};

// A part numbered within the table: its id and its one-based index.
template <class Self>
class NumberedPart : public DivPart<Self> {
 public:
  template <class I>
  NumberedPart(I&& id, size_t index, std::source_location location = std::source_location::current())
      : DivPart<Self>(zoda::ElementId(std::forward<I>(id)), location), index_(index) {}

 protected:
  size_t index_;
};

// A row; its index counts from 1 over the whole table.
class TableRow : public NumberedPart<TableRow> {
 public:
  using NumberedPart::NumberedPart;
  AnyElement render(Window& window, App& app) &&;
};

// A column header cell; its index is the column's, counting from 1.
class TableHead : public NumberedPart<TableHead> {
 public:
  using NumberedPart::NumberedPart;
  AnyElement render(Window& window, App& app) &&;
};

// A data cell; its index is the column's, counting from 1.
class TableCell : public NumberedPart<TableCell> {
 public:
  using NumberedPart::NumberedPart;
  AnyElement render(Window& window, App& app) &&;
};

}  // namespace dedo_rive::display

namespace dedo_rive {
using display::Table;
using display::TableBody;
using display::TableCaption;
using display::TableCell;
using display::TableHead;
using display::TableHeader;
using display::TableRow;
}  // namespace dedo_rive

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
  template <class I>
  explicit Table(I&& id, std::source_location location = std::source_location::current())
      : DivPart(zoda::ElementId(std::forward<I>(id)), location) {}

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
  template <class I>
  explicit TableHeader(I&& id, std::source_location location = std::source_location::current())
      : DivPart(zoda::ElementId(std::forward<I>(id)), location) {}
  AnyElement render(Window& window, App& app) &&;
};

// The body rows of a table.
class TableBody : public DivPart<TableBody> {
 public:
  template <class I>
  explicit TableBody(I&& id, std::source_location location = std::source_location::current())
      : DivPart(zoda::ElementId(std::forward<I>(id)), location) {}
  AnyElement render(Window& window, App& app) &&;
};

// A table's title; announced as ordinary content.
class TableCaption : public DivPart<TableCaption> {
 public:
  template <class I>
  explicit TableCaption(I&& id, std::source_location location = std::source_location::current())
      : DivPart(zoda::ElementId(std::forward<I>(id)), location) {}
  AnyElement render(Window& window, App& app) &&;
};

// A row; `row_index` counts from 1 over the whole table.
class TableRow : public DivPart<TableRow> {
 public:
  template <class I>
  TableRow(I&& id, size_t row_index, std::source_location location = std::source_location::current())
      : DivPart(zoda::ElementId(std::forward<I>(id)), location), row_index_(row_index) {}
  AnyElement render(Window& window, App& app) &&;

 private:
  size_t row_index_;
};

// A column header cell; `column_index` counts from 1.
class TableHead : public DivPart<TableHead> {
 public:
  template <class I>
  TableHead(I&& id, size_t column_index, std::source_location location = std::source_location::current())
      : DivPart(zoda::ElementId(std::forward<I>(id)), location), column_index_(column_index) {}
  AnyElement render(Window& window, App& app) &&;

 private:
  size_t column_index_;
};

// A data cell; `column_index` counts from 1.
class TableCell : public DivPart<TableCell> {
 public:
  template <class I>
  TableCell(I&& id, size_t column_index, std::source_location location = std::source_location::current())
      : DivPart(zoda::ElementId(std::forward<I>(id)), location), column_index_(column_index) {}
  AnyElement render(Window& window, App& app) &&;

 private:
  size_t column_index_;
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

// The page calls of the Reader: each exported method bound as
// "Reader.<Method>", with its JSON arguments checked and its result encoded.
#include "reader/reader.h"

namespace ombrel {
namespace {

using shell::Json;

// One text for a missing argument, a wrong type and arguments that are no array at all, so the
// page is not told which of them was at fault.
constexpr const char* kBadArguments = "调用参数无效";

// Reads one positional argument strictly. The type test is picked at compile time from T, and only
// bool, std::string and int64_t have one: a further T would reach the conversion unchecked until
// it gets a branch here.
template <typename T>
Result<T> argument(const Json& args, size_t index) {
  // For [true], index 0 passes and index 1 is refused, since 1 >= 1. Surplus arguments are
  // ignored.
  if (!args.is_array() || index >= args.size()) return fail(kBadArguments);
  const Json& value = args[index];
  if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) return fail(kBadArguments);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return fail(kBadArguments);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    // 3 passes; 3.5 and "3" do not. Without this test the conversion below would cut 3.5 down to
    // 3.
    if (!value.is_number_integer()) return fail(kBadArguments);
  }
  return value.get<T>();
}

// No document is a valid answer, sent as null, not an error.
Json documentJson(const DocumentPtr& document) { return document ? Json(*document) : Json(nullptr); }

Result<Json> documentResult(Result<DocumentPtr> result) {
  if (!result) return fail(result.error());
  return documentJson(*result);
}

// For methods that return only success or failure: the page gets null or the error.
Result<Json> nothing(Status status) {
  if (!status) return fail(status.error());
  return Json(nullptr);
}

}  // namespace

// Each handler keeps a bare `this`, so the Reader must outlive every running call; main stops the
// work before the Reader is destroyed. Handlers using TRY spell out their return type, because an
// early error and a Json value must leave through the same Result.
void Reader::bindPageCalls() {
  auto bind = [this](const char* name, shell::Method method) { shell_.bind(std::string("Reader.") + name, std::move(method)); };

  bind("Current", [this](const Json&, const shell::CallContext&) -> Result<Json> { return documentJson(Current()); });
  bind("RecoveryKey", [this](const Json&, const shell::CallContext&) -> Result<Json> { return Json(RecoveryKey()); });
  bind("Open", [this](const Json&, const shell::CallContext& context) { return documentResult(Open(context.window)); });
  bind("Reload", [this](const Json&, const shell::CallContext&) { return documentResult(Reload()); });
  bind("Reset", [this](const Json&, const shell::CallContext&) -> Result<Json> { return Json(TRY(Reset())); });
  bind("SetDirty", [this](const Json& args, const shell::CallContext&) -> Result<Json> {
    SetDirty(TRY(argument<bool>(args, 0)));
    return Json(nullptr);
  });
  bind("OpenRelative", [this](const Json& args, const shell::CallContext&) -> Result<Json> {
    return documentResult(OpenRelative(TRY(argument<std::string>(args, 0))));
  });
  // All three arguments are read before Save starts: ["# A", 3.5, false] fails at index 1 and
  // nothing is saved.
  bind("Save", [this](const Json& args, const shell::CallContext& context) -> Result<Json> {
    std::string markdown = TRY(argument<std::string>(args, 0));
    int64_t revision = TRY(argument<int64_t>(args, 1));
    bool saveAs = TRY(argument<bool>(args, 2));
    return documentResult(Save(context.window, markdown, revision, saveAs));
  });
  bind("ChooseResourceRoot", [this](const Json&, const shell::CallContext& context) {
    return documentResult(ChooseResourceRoot(context.window));
  });
  bind("ResetResourceRoot", [this](const Json&, const shell::CallContext&) { return documentResult(ResetResourceRoot()); });
  bind("OpenExternal", [this](const Json& args, const shell::CallContext&) -> Result<Json> {
    return nothing(OpenExternal(TRY(argument<std::string>(args, 0))));
  });
  // A key that is no longer current also answers null, as a success, so the reply does not prove
  // that a draft was written.
  bind("SyncRecovery", [this](const Json& args, const shell::CallContext&) -> Result<Json> {
    std::string key = TRY(argument<std::string>(args, 0));
    std::string name = TRY(argument<std::string>(args, 1));
    std::string markdown = TRY(argument<std::string>(args, 2));
    bool keep = TRY(argument<bool>(args, 3));
    return nothing(SyncRecovery(key, name, markdown, keep));
  });
  bind("RecoveryDrafts", [this](const Json&, const shell::CallContext&) -> Result<Json> { return Json(TRY(RecoveryDrafts())); });
  // The current draft's id is refused by the keeper, and that refusal reaches the page as an
  // error.
  bind("DeleteRecovery", [this](const Json& args, const shell::CallContext&) -> Result<Json> {
    return nothing(DeleteRecovery(TRY(argument<std::string>(args, 0))));
  });
  bind("RestoreRecovery", [this](const Json& args, const shell::CallContext&) -> Result<Json> {
    // The inner TRY ends the call on a bad argument, the outer one on a failed restore. An empty
    // optional passes both and becomes null.
    std::optional<RecoveryDraft> draft = TRY(RestoreRecovery(TRY(argument<std::string>(args, 0))));
    return draft ? Json(*draft) : Json(nullptr);
  });
  bind("Recent", [this](const Json&, const shell::CallContext&) -> Result<Json> { return Json(TRY(Recent())); });
  // The path must still be in the recent list, so this call cannot open an arbitrary file.
  bind("OpenRecent", [this](const Json& args, const shell::CallContext&) -> Result<Json> {
    return documentResult(OpenRecent(TRY(argument<std::string>(args, 0))));
  });
  bind("RemoveRecent", [this](const Json& args, const shell::CallContext&) -> Result<Json> {
    return nothing(RemoveRecent(TRY(argument<std::string>(args, 0))));
  });
  bind("ClearRecent", [this](const Json&, const shell::CallContext&) { return nothing(ClearRecent()); });
  bind("BackgroundMode", [this](const Json&, const shell::CallContext&) -> Result<Json> { return Json(BackgroundMode()); });
  bind("SetBackgroundMode", [this](const Json& args, const shell::CallContext&) -> Result<Json> {
    return nothing(SetBackgroundMode(TRY(argument<bool>(args, 0))));
  });
  bind("ShowWindow", [this](const Json&, const shell::CallContext&) -> Result<Json> {
    ShowWindow();
    return Json(nullptr);
  });
  // The calling window may be null; ExportPDF then uses the main window in its place. A cancelled
  // dialog is a success with an empty string.
  bind("ExportPDF", [this](const Json& args, const shell::CallContext& context) -> Result<Json> {
    std::string name = TRY(argument<std::string>(args, 0));
    bool landscape = TRY(argument<bool>(args, 1));
    return Json(TRY(ExportPDF(context.window, name, landscape)));
  });
  bind("PrintDocument", [this](const Json&, const shell::CallContext&) { return nothing(PrintDocument()); });
  bind("RevealFile", [this](const Json&, const shell::CallContext&) { return nothing(RevealFile()); });
}

}  // namespace ombrel

/*
 * Gives every fixed text of the setup program a compile-time address, a list number and an index
 * within that list, and records beside it how the text is used and where it appears. One table of
 * rows is the single source: a macro handed to it picks the columns it needs, and the expansion at
 * the end turns each row into a named constant. Slots that carry an error text take their index
 * from the error code itself, which ties this table to error_codes.h. The numbers are positions in
 * the stored language blocks, so moving a row to another index means the catalogues and the blocks
 * built from them must move with it.
 */
#pragma once
// The texts of a language block: which string list holds what, and every text the setup
// program reads, named once. The setup program asks for texts by these names; the
// builder's catalogues are keyed by them; the tests walk the same table.
//
// A new text is one row in SW_TEXT_SLOTS and one line in each catalogue file.
#include <stdint.h>

#include "core/archive/error_codes.h"

// The eleven string lists of a LanguageBlock. Lists 8 and 10 hold nothing the program
// reads.
enum TextList : uint8_t {
  // The table has no separate rows for the closing page and describes these texts by their place
  // on the welcome page, so check both pages before changing how this list is used.
  ListWelcome = 0,  // also the closing page's list
  // Text 2 is the information itself, which is why its row is not named as a line like its
  // neighbours. Text 1 doubles as a switch: leaving it empty skips the whole page, so it cannot be
  // blanked merely to hide the heading.
  ListInformation = 1,
  // Runs past the title and the four lines: texts 5 and 6 label the two space figures and text 7
  // is the number format for megabytes. The page's questions and check messages are not here but
  // in ListMessages, for example text 6 there, which asks whether to create the folder.
  ListFolder = 2,
  // Text 2 is a format although it falls in the range of the line controls, so control 1001 needs
  // the result with the folder filled in, not the stored text.
  ListReady = 3,
  // Holds just the title and four lines. The question asked on cancelling is text 13 of
  // ListMessages, and the page's Cancel caption is text 5 of ListButtons.
  ListProgress = 4,
  // Text 4 is the error format, not a fourth plain line: its "%s" takes the text of the error,
  // which itself comes from ListMessages. An empty text 5 also changes behaviour, since the readme
  // then opens at once instead of waiting for its button.
  ListFinish = 5,
  // Error codes and ordinary messages share one numbering here. Code 21, the checksum error, finds
  // its text at index 21, while 13 and 14 are questions and 28 to 33 are prompts and notices. A
  // new error code therefore needs a number that no other message holds; the filler slots are the
  // gaps inside the present range.
  ListMessages = 6,  // the caption, the messages (error code n is text n) and the questions
  // Some captions replace others on the same button: text 3 stands in for Next on the ready page,
  // and text 6 for Back on the finish page when a restart is needed. Cancel exists twice, as text
  // 2 for the frame and text 5 for the folder browser and the progress page, so a new wording may
  // have to go into both.
  ListButtons = 7,
  // The value must be written out: counting on from ListButtons would give 8, which is a different
  // list in the block.
  ListLanguage = 9,
};

// A page list's text 0 is the page's title; texts 1 to 4 go into the page's line controls
// (IdLine1 to IdLine4) when it is created.
enum : uint16_t { PageTitleText = 0, PageFirstLineText = 1, PageLineTexts = 4 };

// The address of a text, not the text itself. It names no language, so the same constant serves
// every language block and the caller has to supply the block to look in. TextDiskPrompt, for
// example, is {6, 28}: text 28 of ListMessages.
struct TextId {
  // A TextList value, kept as a plain byte. The table uses 0 to 7 and 9.
  uint8_t list;
  // Counts from 0 afresh in each list, so it means nothing without the list: index 5 is the
  // needed-space label in list 2, the readme button in list 5 and a Cancel caption in list 7.
  uint8_t index;
};

// What a text is used as. A format must keep exactly the placeholder the program fills
// in, since the program hands it to a printf-style routine.
enum TextUse : uint8_t {
  // Plain does not mean that the text must be present. For some slots an empty string is a choice
  // with its own effect, given in the row's description: an empty IncompleteNotice shows no
  // notice, and an empty CommandLineHelp no box.
  TextPlain,         // shown as it stands
  // The argument is a string pointer. A "%d" in its place would print the pointer as a number, and
  // a second "%s" would read an argument that was never passed.
  TextFormatString,  // one "%s"
  // Which of the two fits is given in the row: the megabytes take "%u", the disk number "%d". A
  // "%s" here would make the routine treat the number as an address and read from it.
  TextFormatNumber,  // one "%u" or "%d"
  // The placeholder may be left out, unlike in TextFormatString, because a printf-style routine
  // ignores surplus arguments. That suits errors without a subject, such as running out of memory,
  // whose row names no file.
  TextErrorMessage,  // at most one "%s" (the error subject), no other conversion
  // The indices are written out in the rows, so dropping a filler would not change the constants
  // of other texts. It matters to code that lays rows out one after another: without Unused10, the
  // text meant for index 11 would land at 10.
  TextUnused,        // a filler that keeps the indices behind it in place
};

// X(Name, list, index, use, description): every text the setup program reads, in list
// order, with the fillers of list 6. Name is also the text's key in a catalogue file.
#define SW_TEXT_SLOTS(X)                                                                           \
  X(WelcomeTitle, ListWelcome, 0, TextPlain, "welcome page: title")                                \
  X(WelcomeLine1, ListWelcome, 1, TextPlain, "welcome page: heading (control 1000)")               \
  X(WelcomeLine2, ListWelcome, 2, TextPlain, "welcome page: control 1001")                         \
  X(WelcomeLine3, ListWelcome, 3, TextPlain, "welcome page: control 1002")                         \
  X(WelcomeLine4, ListWelcome, 4, TextPlain, "welcome page: control 1003")                         \
                                                                                                   \
  X(InformationTitle, ListInformation, 0, TextPlain, "information page: title")                    \
  X(InformationLine1, ListInformation, 1, TextPlain,                                               \
    "information page: control 1000; empty skips the page")                                        \
  X(InformationText, ListInformation, 2, TextPlain,                                                \
    "information page: control 1001 (the information itself)")                                     \
  X(InformationLine3, ListInformation, 3, TextPlain, "information page: control 1002")             \
  X(InformationLine4, ListInformation, 4, TextPlain, "information page: control 1003")             \
                                                                                                   \
  X(FolderTitle, ListFolder, 0, TextPlain, "folder page: title")                                   \
  X(FolderLine1, ListFolder, 1, TextPlain, "folder page: control 1000")                            \
  X(FolderLine2, ListFolder, 2, TextPlain, "folder page: control 1001")                            \
  X(FolderLine3, ListFolder, 3, TextPlain, "folder page: control 1002")                            \
  X(FolderLine4, ListFolder, 4, TextPlain, "folder page: control 1003")                            \
  X(FolderNeededLabel, ListFolder, 5, TextPlain,                                                   \
    "folder page: label of the space needed (control 1017)")                                       \
  X(FolderFreeLabel, ListFolder, 6, TextPlain,                                                     \
    "folder page: label of the free space (control 1018)")                                         \
  X(FolderMegabytes, ListFolder, 7, TextFormatNumber, "folder page: megabytes, one %u")            \
                                                                                                   \
  X(ReadyTitle, ListReady, 0, TextPlain, "ready page: title")                                      \
  X(ReadyLine1, ListReady, 1, TextPlain, "ready page: control 1000")                               \
  X(ReadyFolder, ListReady, 2, TextFormatString, "ready page: control 1001, one %s (the folder)")  \
  X(ReadyLine3, ListReady, 3, TextPlain, "ready page: control 1002")                               \
  X(ReadyLine4, ListReady, 4, TextPlain, "ready page: control 1003")                               \
                                                                                                   \
  X(ProgressTitle, ListProgress, 0, TextPlain, "progress page: title")                             \
  X(ProgressLine1, ListProgress, 1, TextPlain, "progress page: control 1000")                      \
  X(ProgressLine2, ListProgress, 2, TextPlain, "progress page: control 1001")                      \
  X(ProgressLine3, ListProgress, 3, TextPlain, "progress page: control 1002")                      \
  X(ProgressLine4, ListProgress, 4, TextPlain, "progress page: control 1003")                      \
                                                                                                   \
  X(FinishTitle, ListFinish, 0, TextPlain, "finish page: title")                                   \
  X(FinishLine1, ListFinish, 1, TextPlain, "finish page: control 1000")                            \
  X(FinishLine2, ListFinish, 2, TextPlain, "finish page: control 1001")                            \
  X(FinishLine3, ListFinish, 3, TextPlain, "finish page: control 1002")                            \
  X(FinishError, ListFinish, 4, TextFormatString,                                                  \
    "finish page: error message, one %s (the error's text)")                                       \
  X(FinishReadmeButton, ListFinish, 5, TextPlain,                                                  \
    "finish page: readme button (empty opens the readme at once)")                                 \
  X(FinishRunCheckBox, ListFinish, 6, TextPlain, "finish page: run-program check box")             \
  X(FinishRestartNote, ListFinish, 7, TextPlain, "finish page: restart note")                      \
                                                                                                   \
  X(SetupCaption, ListMessages, 0, TextPlain, "setup caption (main window, message boxes)")        \
  X(BrowserTitle, ListMessages, 1, TextPlain, "folder browser: title")                             \
  X(BrowserFoldersLabel, ListMessages, 2, TextPlain,                                               \
    "folder browser: label of the folder list (control 1009)")                                     \
  X(BrowserDrivesLabel, ListMessages, 3, TextPlain,                                                \
    "folder browser: label of the drive list (control 1091)")                                      \
  X(FolderChecking, ListMessages, 4, TextPlain, "folder page: status while the folder is tested")  \
  X(FolderNotEntered, ListMessages, 5, TextPlain,                                                  \
    "folder page: folder cannot be entered after creation")                                        \
  X(FolderCreateQuestion, ListMessages, 6, TextPlain, "folder page: question, create the folder?") \
  X(ReadOnlyQuestion, ListMessages, 7, TextPlain,                                                  \
    "ready page: question, replace write-protected files?")                                        \
  X(FolderCheckFailed, ListMessages, 8, TextPlain,                                                 \
    "folder page: first line of a failed folder check")                                            \
  X(ErrorReadOnlyFile, ListMessages, ErrorReadOnlyFile, TextErrorMessage,                          \
    "error 9: write-protected file (%s: the file)")                                                \
  X(Unused10, ListMessages, 10, TextUnused, "not used")                                            \
  X(ErrorDiskSpace, ListMessages, ErrorDiskSpace, TextErrorMessage,                                \
    "folder page: question, too little free space")                                                \
  X(ErrorNoMemory, ListMessages, ErrorNoMemory, TextErrorMessage, "error 12: out of memory")       \
  X(CancelInstallQuestion, ListMessages, 13, TextPlain,                                            \
    "progress page and disk prompt: question, stop installing?")                                   \
  X(LeaveSetupQuestion, ListMessages, 14, TextPlain, "any other page: question, leave the setup?") \
  X(ErrorCancelled, ListMessages, ErrorCancelled, TextErrorMessage,                                \
    "error 15 and notice after a confirmed cancel")                                                \
  X(ErrorOpenFile, ListMessages, ErrorOpenFile, TextErrorMessage,                                  \
    "error 16: a file cannot be opened (%s: the file)")                                            \
  X(ErrorCreateFile, ListMessages, ErrorCreateFile, TextErrorMessage,                              \
    "error 17: a file cannot be created (%s: the file)")                                           \
  X(ErrorReadData, ListMessages, ErrorReadData, TextErrorMessage,                                  \
    "error 18: setup data cannot be read (%s: the data file)")                                     \
  X(ErrorWriteFile, ListMessages, ErrorWriteFile, TextErrorMessage,                                \
    "error 19: a file cannot be written (%s: the file)")                                           \
  X(ErrorDiskFull, ListMessages, ErrorDiskFull, TextErrorMessage,                                  \
    "error 20: disk full (%s: the file)")                                                          \
  X(ErrorChecksum, ListMessages, ErrorChecksum, TextErrorMessage,                                  \
    "error 21: checksum differs (%s: the file)")                                                   \
  X(ErrorFileInUse, ListMessages, ErrorFileInUse, TextErrorMessage,                                \
    "error 22 and file-in-use question (%s: the file)")                                            \
  X(Unused23, ListMessages, 23, TextUnused, "not used")                                            \
  X(Unused24, ListMessages, 24, TextUnused, "not used")                                            \
  X(Unused25, ListMessages, 25, TextUnused, "not used")                                            \
  X(Unused26, ListMessages, 26, TextUnused, "not used")                                            \
  X(Unused27, ListMessages, 27, TextUnused, "not used")                                            \
  X(DiskPrompt, ListMessages, 28, TextFormatNumber, "disk prompt, one %d (the disk number)")       \
  X(NewerFileQuestion, ListMessages, 29, TextFormatString,                                         \
    "question: newer file on disk (%s: the file; empty keeps it)")                                 \
  X(OtherLanguageQuestion, ListMessages, 30, TextFormatString,                                     \
    "question: file in another language (%s: the file)")                                           \
  X(IncompleteNotice, ListMessages, 31, TextPlain,                                                 \
    "notice: the setup is incomplete (empty: no notice)")                                          \
  X(CommandLineHelp, ListMessages, 32, TextPlain,                                                  \
    "box of setup.exe /?: the command-line options (empty: no box)")                               \
  X(Needs64BitWindows, ListMessages, 33, TextPlain,                                                \
    "notice: a setup for 64-bit Windows started on a 32-bit one")                                  \
                                                                                                   \
  X(ButtonBack, ListButtons, 0, TextPlain, "Back button")                                          \
  X(ButtonNext, ListButtons, 1, TextPlain, "Next button")                                          \
  X(ButtonCancel, ListButtons, 2, TextPlain, "Cancel button")                                      \
  X(ButtonInstall, ListButtons, 3, TextPlain, "Next button on the ready page")                     \
  X(BrowserOk, ListButtons, 4, TextPlain, "folder browser: OK")                                    \
  X(BrowserAndProgressCancel, ListButtons, 5, TextPlain,                                           \
    "folder browser and progress page: Cancel")                                                    \
  X(ButtonRestart, ListButtons, 6, TextPlain, "finish page: Back when a restart is needed")        \
                                                                                                   \
  X(LanguageTitle, ListLanguage, 0, TextPlain, "language page: title")                             \
  X(LanguageLine1, ListLanguage, 1, TextPlain, "language page: control 1000")                      \
  X(LanguageLine2, ListLanguage, 2, TextPlain, "language page: control 1001")                      \
  X(LanguageLine3, ListLanguage, 3, TextPlain, "language page: control 1002")                      \
  X(LanguageLine4, ListLanguage, 4, TextPlain, "language page: control 1003")

// Keeps the name and the address and drops the use and the description, so those two columns leave
// nothing in a program that needs only the constants. The semicolon belongs to the macro because
// the rows have no separator between them. The prefix is shared with the TextUse enumerators, so a
// row must not be called Plain, FormatString, FormatNumber, ErrorMessage or Unused. The braces
// also refuse, at compile time, a list or an index that does not fit in a byte.
#define SW_TEXT_ID(name, list, index, use, what) constexpr TextId Text##name = {list, index};
// The row for WelcomeTitle becomes "constexpr TextId TextWelcomeTitle = {ListWelcome, 0};", and a
// name used by two rows fails to compile as a redefinition. Constants of this kind are local to
// each source file, so including the header in several of them causes no clash when linking. The
// check on the button captions below uses these constants and so has to come after this line.
SW_TEXT_SLOTS(SW_TEXT_ID)
#undef SW_TEXT_ID

// Back, Next and Cancel take texts 0, 1 and 2 of the button list, in that order.
static_assert(TextButtonBack.index == 0 && TextButtonNext.index == 1 && TextButtonCancel.index == 2,
              "the frame's buttons are captioned by index");

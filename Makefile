# Setwright: one-command set-up, build and test.
#   make build   both trees; the kit (setwright, setup.exe, uninstall.exe) lands in out/
#   make test    installs what is needed, builds every tree, runs every test
#   make demo    builds the example installer and runs it under Wine
#   make bench   benchmark figures, ours and against a peer installer system (installs nsis)
#   make install the kit under PREFIX (default /usr/local; DESTDIR for staging)
#   make deb     the kit as a Debian package, in $(BUILD)/deb
#   make fuzz    every fuzz target for FUZZ_SECONDS (default 60) each, JOBS at a time
#   make hooks   the commit-message check (subjects of at most 72 characters) for this clone
JOBS ?= $(shell bash scripts/cpus.sh)
BUILD ?= build
NATIVE := $(BUILD)/native
WIN32 := $(BUILD)/win32
ASAN := $(BUILD)/asan
OUT ?= out
PREFIX ?= /usr/local
DESTDIR ?=
DEB_OUT ?= $(BUILD)/deb

.PHONY: all deps bench-deps build kit install deb native win32 asan test test-native test-win32 demo bench fuzz clean format

all: build

deps:
	@bash scripts/install-deps.sh

# The benchmarks also measure against a peer installer system (Debian's nsis).
bench-deps:
	@bash scripts/install-deps.sh --bench

$(NATIVE)/CMakeCache.txt:
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Release

# The Windows programs take no flags from outside (a package build's hardening flags
# would ask the lean programs for a runtime they do without).
$(WIN32)/CMakeCache.txt:
	env -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS cmake -S . -B $(WIN32) -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw-i686.cmake \
	  -DSW_NATIVE_BIN=$(CURDIR)/$(NATIVE) -DSW_KIT_DIR=$(abspath $(OUT))

$(ASAN)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DSW_SANITIZE=ON -DSW_FUZZ=ON

native: $(NATIVE)/CMakeCache.txt
	cmake --build $(NATIVE) -j $(JOBS)

win32: $(WIN32)/CMakeCache.txt
	cmake --build $(WIN32) -j $(JOBS)

asan: $(ASAN)/CMakeCache.txt
	cmake --build $(ASAN) -j $(JOBS)

define copy_kit
	@mkdir -p $(OUT)
	cp $(NATIVE)/setwright $(OUT)/setwright
	cp $(WIN32)/setup.exe $(OUT)/setup.exe
	cp $(WIN32)/uninstall.exe $(OUT)/uninstall.exe
	cp $(WIN32)/walker.exe $(OUT)/walker.exe
	@echo "kit: $$(ls $(OUT) | tr '\n' ' ')"
endef

build: native win32
	$(copy_kit)

# The kit alone: the builder, the two Windows programs and the walker `setwright preview`
# drives them with, without tests and tools.
kit: $(NATIVE)/CMakeCache.txt $(WIN32)/CMakeCache.txt
	cmake --build $(NATIVE) -j $(JOBS) --target setwright
	cmake --build $(WIN32) -j $(JOBS) --target setup uninstall walker
	$(copy_kit)

# setwright in bin, the Windows programs it builds setups from (and the walker of its
# previews) in share/setwright (where it looks when they are not beside it), the
# documentation in share/doc/setwright.
DOC = $(DESTDIR)$(PREFIX)/share/doc/setwright
install: kit
	install -D -m 755 $(OUT)/setwright $(DESTDIR)$(PREFIX)/bin/setwright
	install -D -m 644 -t $(DESTDIR)$(PREFIX)/share/setwright $(OUT)/setup.exe $(OUT)/uninstall.exe \
	  $(OUT)/walker.exe
	install -D -m 644 docs/setwright.1 $(DESTDIR)$(PREFIX)/share/man/man1/setwright.1
	install -D -m 644 -t $(DOC) README.md
	install -D -m 644 -t $(DOC)/docs docs/*.md
	install -D -m 644 -t $(DOC)/docs/preview docs/preview/*.png docs/preview/index.html
	install -D -m 644 -t $(DOC)/examples/hello examples/hello/*

# Debian's own tools on debian/: the package of the kit, built in these build trees.
deb: deps
	@mkdir -p $(DEB_OUT)
	BUILD=$(abspath $(BUILD)) DEB_OUT=$(abspath $(DEB_OUT)) dpkg-buildpackage -b -us -uc -j$(JOBS) \
	  --buildinfo-file=$(abspath $(DEB_OUT))/setwright.buildinfo \
	  --buildinfo-option=-u$(abspath $(DEB_OUT)) \
	  --changes-file=$(abspath $(DEB_OUT))/setwright.changes \
	  --changes-option=-u$(abspath $(DEB_OUT))
	@ls $(DEB_OUT)/*.deb

test: deps build asan
	@bash scripts/run-tests.sh $(NATIVE) $(ASAN) $(WIN32)

demo: deps build
	@bash scripts/demo.sh

bench: bench-deps build
	cmake --build $(NATIVE) -j $(JOBS) --target bench
	$(NATIVE)/bench
	python3 bench/verify_flips.py $(OUT)
	JOBS=$(JOBS) bash bench/win32/run.sh $(WIN32) $(NATIVE)

fuzz: deps asan
	@JOBS=$(JOBS) bash scripts/fuzz.sh run $(ASAN)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

hooks:
	install -D -m 755 scripts/hooks/commit-msg "$$(git rev-parse --git-common-dir)/hooks/commit-msg"

clean:
	rm -rf $(BUILD) $(OUT)

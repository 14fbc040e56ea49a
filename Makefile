# Setwright: one-command set-up, build and test.
#   make build   both trees; the kit (setwright, setup.exe, uninstall.exe) lands in out/
#   make test    installs what is needed, builds every tree, runs every test
#   make demo    builds the example installer and runs it under Wine
#   make bench   benchmark figures
#   make fuzz    every fuzz target for FUZZ_SECONDS (default 60) each, JOBS at a time
JOBS ?= $(shell bash scripts/cpus.sh)
BUILD ?= build
NATIVE := $(BUILD)/native
WIN32 := $(BUILD)/win32
ASAN := $(BUILD)/asan
OUT ?= out

.PHONY: all deps build native win32 asan test test-native test-win32 demo bench fuzz clean format

all: build

deps:
	@bash scripts/install-deps.sh

$(NATIVE)/CMakeCache.txt:
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Release

$(WIN32)/CMakeCache.txt:
	cmake -S . -B $(WIN32) -DCMAKE_BUILD_TYPE=MinSizeRel \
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

build: native win32
	@mkdir -p $(OUT)
	cp $(NATIVE)/setwright $(OUT)/setwright
	cp $(WIN32)/setup.exe $(OUT)/setup.exe
	cp $(WIN32)/uninstall.exe $(OUT)/uninstall.exe
	@echo "kit: $$(ls $(OUT) | tr '\n' ' ')"

test: deps build asan
	@bash scripts/run-tests.sh $(NATIVE) $(ASAN) $(WIN32)

demo: deps build
	@bash scripts/demo.sh

bench: deps build
	cmake --build $(NATIVE) -j $(JOBS) --target bench
	$(NATIVE)/bench
	python3 bench/verify_flips.py $(OUT)
	bash bench/win32/run.sh $(WIN32) $(NATIVE)

fuzz: deps asan
	@JOBS=$(JOBS) bash scripts/fuzz.sh run $(ASAN)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(OUT)

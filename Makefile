# `make demo` and `make test` do all set-up themselves and can be run again at will.
VENV   := .venv
PY     := $(VENV)/bin/python
NATIVE := build/native
SETUP_STAMP := $(VENV)/.setup-stamp
SOURCES := $(shell find src -name '*.cpp' -o -name '*.h') CMakeLists.txt pyproject.toml
PIP_BUILD := $(PY) -m pip install -q --no-build-isolation --no-deps

.PHONY: all setup build native test demo bench clean asan

all: build

$(SETUP_STAMP): scripts/setup.sh scripts/find_python.sh requirements-dev.txt
	bash scripts/setup.sh
	touch $@

setup: $(SETUP_STAMP)

build: $(SETUP_STAMP)
	$(PIP_BUILD) --config-settings=cmake.define.CORVANE_WERROR=ON .

native: $(SETUP_STAMP)
	$(VENV)/bin/cmake -S . -B $(NATIVE) -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
	  -DCORVANE_NATIVE_TESTS=ON -DCORVANE_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	$(VENV)/bin/cmake --build $(NATIVE) --target corvane_native_tests

test: build native
	CORVANE_NATIVE_TESTS=$(abspath $(NATIVE))/corvane_native_tests $(PY) -m pytest -q

demo: build
	$(PY) examples/demo.py demo.xlsx

clean:
	rm -rf build demo.xlsx

# The module and the native tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the whole suite run against them.
ASAN := build/asan
asan: $(SETUP_STAMP)
	$(VENV)/bin/cmake -S . -B $(ASAN) -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
	  -DPython_EXECUTABLE=$(abspath $(PY)) -DCORVANE_SANITIZE=ON -DCORVANE_NATIVE_TESTS=ON \
	  -DCORVANE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKBUILD=ON >/dev/null
	$(VENV)/bin/cmake --build $(ASAN)
	ASAN_OPTIONS=detect_leaks=0 $(ASAN)/corvane_native_tests
	LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libubsan.so)" \
	  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  PYTHONPATH=$(abspath $(ASAN)) CORVANE_EXPECT_MODULE_DIR=$(abspath $(ASAN)) $(PY) -m pytest -q -p no:cacheprovider

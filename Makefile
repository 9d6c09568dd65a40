# `make demo` and `make test` do all set-up themselves and can be run again at will.
VENV   := .venv
PY     := $(VENV)/bin/python
NATIVE := build/native
SETUP_STAMP := $(VENV)/.setup-stamp
SOURCES := $(shell find src -name '*.cpp' -o -name '*.h') CMakeLists.txt pyproject.toml
PIP_BUILD := $(PY) -m pip install -q --no-build-isolation --no-deps

.PHONY: all setup build native test demo bench clean asan free-threaded wheel wheels docs docs-images fuzz fuzz-build fuzz-long

all: build

$(SETUP_STAMP): scripts/setup.sh scripts/find_python.sh scripts/pythons.sh requirements-dev.txt
	bash scripts/setup.sh
	touch $@

setup: $(SETUP_STAMP)

build: $(SETUP_STAMP)
	$(PIP_BUILD) --config-settings=cmake.define.CORVANE_WERROR=ON .

native: $(SETUP_STAMP)
	$(VENV)/bin/cmake -S . -B $(NATIVE) -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
	  -DCORVANE_NATIVE_TESTS=ON -DCORVANE_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	$(VENV)/bin/cmake --build $(NATIVE) --target corvane_native_tests

# Everything: the suite under the sanitizers with the leak check, a minute
# of fuzzing, the concurrency tests on a free-threaded interpreter where the
# machine has one, and last the whole suite (LibreOffice included) against
# the installed module.
test: build native
	@$(MAKE) --no-print-directory asan
	@$(MAKE) --no-print-directory fuzz
	@$(MAKE) --no-print-directory free-threaded
	CORVANE_NATIVE_TESTS=$(abspath $(NATIVE))/corvane_native_tests $(PY) -m pytest -q

demo: build
	$(PY) examples/demo.py demo.xlsx

# The manylinux wheel of the project's interpreter, with the Deflate library
# inside it, in build/wheelhouse (tests/test_wheel.py builds it the same way).
wheel: build
	bash scripts/build_wheel.sh $(PY)

# One wheel per CPython on this machine (3.11, 3.12, 3.13, and 3.13t or
# 3.14t where there is one), each installed into a fresh venv and tried there.
wheels: $(SETUP_STAMP)
	bash scripts/wheels.sh

clean:
	rm -rf build demo.xlsx

# The documentation site (MkDocs, Material theme) into build/site; `make test`
# builds it strictly too (tests/test_docs.py).
docs: build
	NO_MKDOCS_2_WARNING=1 $(VENV)/bin/mkdocs build --strict

# The documentation's pictures, drawn from the real thing: each page's
# workbook and the showcase through LibreOffice, and the benchmark chart from
# the JSON results of the last `make bench` (run it first for fresh numbers).
BENCH_RESULTS ?= bench/results/results-200000.json
docs-images: build
	$(PY) scripts/docs_images.py --pages --showcase
	$(PY) scripts/docs_images.py --benchmark $(BENCH_RESULTS)

# The module and the native tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the whole suite run against them (with a
# smaller property-test budget); then LeakSanitizer over the repeated calls of
# tests/test_leaks.py. The leak run records two frames per allocation, so the
# suppressions (interpreter, pyarrow, numpy, lxml) match only blocks those libraries
# allocate themselves, never one our module allocates through them.
ASAN := build/asan
ASAN_RUN = LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libubsan.so)" \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  PYTHONPATH=$(abspath $(ASAN)) CORVANE_EXPECT_MODULE_DIR=$(abspath $(ASAN))
asan: $(SETUP_STAMP)
	$(VENV)/bin/cmake -S . -B $(ASAN) -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
	  -DPython_EXECUTABLE=$(abspath $(PY)) -DCORVANE_SANITIZE=ON -DCORVANE_NATIVE_TESTS=ON \
	  -DCORVANE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKBUILD=ON >/dev/null
	$(VENV)/bin/cmake --build $(ASAN) -j2
	ASAN_OPTIONS=detect_leaks=0 $(ASAN)/corvane_native_tests
	$(ASAN_RUN) ASAN_OPTIONS=detect_leaks=0 CORVANE_HYPOTHESIS_EXAMPLES=100 $(PY) -m pytest -q -p no:cacheprovider
	$(ASAN_RUN) ASAN_OPTIONS=detect_leaks=1:malloc_context_size=2 \
	  LSAN_OPTIONS=suppressions=$(abspath tests/lsan.supp):print_suppressions=0 \
	  CORVANE_LEAK_ROUNDS=100 $(PY) -m pytest -q -p no:cacheprovider tests/test_leaks.py

# Coverage-guided fuzzing (libFuzzer, clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) of the Arrow importers, the text and number
# writers, the name and colour checks and the archive writer: the kept
# regression inputs, then FUZZ_SECONDS shared among the targets of fuzz/.
# `make fuzz-long` is the longer campaign by hand (FUZZ_LONG_SECONDS in all);
# FUZZ_TARGETS="xml_escape zip_archive" narrows either to some targets.
FUZZ := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_LONG_SECONDS ?= 1800
FUZZ_TARGETS ?=
fuzz-build: $(SETUP_STAMP)
	$(VENV)/bin/cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
	  -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_FUZZ=ON -DCORVANE_WERROR=ON \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	$(VENV)/bin/cmake --build $(FUZZ) -j2
fuzz: fuzz-build
	bash scripts/fuzz.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_TARGETS)
fuzz-long: fuzz-build
	bash scripts/fuzz.sh $(FUZZ) $(FUZZ_LONG_SECONDS) $(FUZZ_TARGETS)

# The concurrency tests on a free-threaded CPython 3.13 with its own venv and
# build; says so and passes where the machine has no such interpreter or
# pyarrow has no wheel for it.
free-threaded: $(SETUP_STAMP)
	bash scripts/free_threaded.sh

# Every contender on the same synthetic table, one table of results:
# `make bench`, `make bench ROWS=1000000`, `make bench BENCH_ARGS="--reps 9"`.
ROWS ?= 200000
bench: build
	bash bench/setup.sh
	$(PY) bench/run.py --rows $(ROWS) $(BENCH_ARGS)

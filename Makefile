# The two set-up commands of a fresh machine, and the halves of the test run.
JOBS ?= $(shell nproc)

.PHONY: demo test test-native test-ppc32 test-demo-dumps deps deps-native build-native build-ppc32 build-release bench clean

demo: deps-native build-native
	./build/native/tools/nandjob --demo

test: deps test-demo-dumps test-native test-ppc32

test-native: deps-native build-native
	ctest --preset native -j $(JOBS)

test-ppc32: deps build-ppc32
	ctest --preset ppc32 -j $(JOBS)

# The demo job's device dumps must not depend on the host's byte order or word size.
test-demo-dumps: deps build-native build-ppc32
	rm -rf build/demo-native build/demo-ppc32
	./build/native/tools/nandjob --demo --dump build/demo-native > /dev/null
	QEMU_LD_PREFIX=/usr/powerpc-linux-gnu qemu-ppc-static ./build/ppc32/tools/nandjob --demo --dump build/demo-ppc32 > /dev/null
	for f in build/demo-native/socket-*.bin; do cmp "$$f" "build/demo-ppc32/$${f##*/}" || exit 1; done
	@echo "demo dumps: native and ppc32 identical"

deps:
	./scripts/install-deps.sh

deps-native:
	./scripts/install-deps.sh --native-only

build-native:
	cmake --preset native
	cmake --build --preset native -j $(JOBS)

build-ppc32:
	cmake --preset ppc32
	cmake --build --preset ppc32 -j $(JOBS)

build-release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

bench: build-release
	for b in build/release/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build

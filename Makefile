# `make run` starts the editor, `make test` runs every test; both install what is missing first.
.PHONY: setup build build-web build-native run test

setup:
	@scripts/setup

build-web: setup
	npx vite build --logLevel warn

build-native: build-web
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j$$(nproc)

build: build-native

run: build
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
		build/tarnwick-mindmap; \
	else \
		echo "No display: starting the editor under xvfb-run"; \
		xvfb-run -a -s "-screen 0 1400x900x24" build/tarnwick-mindmap; \
	fi

test: setup
	@scripts/test

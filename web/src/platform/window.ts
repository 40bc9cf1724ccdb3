import { nativeBridge } from './bridge';
import type { Monitor, PhysicalPosition, PhysicalSize, ServiceMap, WindowOperation, WindowOperations } from './contract';
import { invokeService } from './ipc';

/** The label of the window this page runs in ("convert-panel", "float-notify"), or null outside the shell. */
export function currentWindowLabel(): string | null {
  return nativeBridge()?.label ?? null;
}

/**
 * A window of the program, by label. Positions are physical pixels of the
 * outer top-left corner; sizes set here are logical units.
 */
export class AppWindow {
  constructor(readonly label: string) {}

  private call<K extends WindowOperation>(op: K, args?: WindowOperations[K]['args']): Promise<WindowOperations[K]['result']> {
    const name = `window.${op}` as `window.${K}`;
    return invokeService(name, { label: this.label, ...args } as ServiceMap[typeof name]['args']);
  }

  outerPosition(): Promise<PhysicalPosition> {
    return this.call('outer_position');
  }
  outerSize(): Promise<PhysicalSize> {
    return this.call('outer_size');
  }
  innerSize(): Promise<PhysicalSize> {
    return this.call('inner_size');
  }
  scaleFactor(): Promise<number> {
    return this.call('scale_factor');
  }
  isVisible(): Promise<boolean> {
    return this.call('is_visible');
  }
  isMinimized(): Promise<boolean> {
    return this.call('is_minimized');
  }
  currentMonitor(): Promise<Monitor | null> {
    return this.call('current_monitor');
  }
  async setPosition(position: PhysicalPosition): Promise<void> {
    await this.call('set_position', { x: Math.round(position.x), y: Math.round(position.y) });
  }
  async setSize(size: { width: number; height: number }): Promise<void> {
    await this.call('set_size', size);
  }
  async show(): Promise<void> {
    await this.call('show');
  }
  async hide(): Promise<void> {
    await this.call('hide');
  }
  async close(): Promise<void> {
    await this.call('close');
  }
  async minimize(): Promise<void> {
    await this.call('minimize');
  }
  async toggleMaximize(): Promise<void> {
    await this.call('toggle_maximize');
  }
  async startDragging(): Promise<void> {
    await this.call('start_dragging');
  }
}

/** The window this page runs in. */
export function getCurrentWindow(): AppWindow {
  return new AppWindow(currentWindowLabel() ?? '');
}

export function availableMonitors(): Promise<Monitor[]> {
  return invokeService('window.available_monitors', {});
}

export function primaryMonitor(): Promise<Monitor | null> {
  return invokeService('window.primary_monitor', {});
}

export function cursorPosition(): Promise<PhysicalPosition> {
  return invokeService('window.cursor_position', {});
}

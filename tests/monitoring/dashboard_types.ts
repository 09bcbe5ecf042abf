// The type the dashboard's JSON must have: the dashboard of @grafana/schema, each panel with
// the options and field settings of its panel type and Prometheus queries for targets (the
// schema leaves targets and options open). A JSON file holds the values of the schema's
// enums, not the enums, so every type is taken as its JSON form.
import type { DataQuery, Dashboard, FieldConfigSource, Panel, RowPanel } from '@grafana/schema';
import type * as StateTimeline from '@grafana/schema/dist/esm/raw/composable/statetimeline/panelcfg/x/StateTimelinePanelCfg_types.gen';
import type * as Stat from '@grafana/schema/dist/esm/raw/composable/stat/panelcfg/x/StatPanelCfg_types.gen';
import type * as Table from '@grafana/schema/dist/esm/raw/composable/table/panelcfg/x/TablePanelCfg_types.gen';
import type * as TimeSeries from '@grafana/schema/dist/esm/raw/composable/timeseries/panelcfg/x/TimeSeriesPanelCfg_types.gen';

// A string enum's JSON form is its values; arrays and objects are taken member by member.
export type Json<T> = T extends string
  ? `${T}`
  : T extends number | boolean | null | undefined
    ? T
    : T extends ReadonlyArray<infer U>
      ? Array<Json<U>>
      : T extends object
        ? { [K in keyof T]: Json<T[K]> }
        : T;

// What Grafana's Prometheus data source keeps of a query.
export interface PrometheusQuery extends DataQuery {
  expr: string;
  legendFormat?: string;
  instant?: boolean;
  range?: boolean;
  format?: 'time_series' | 'table' | 'heatmap';
  interval?: string;
}

type PanelOf<Type extends string, Options, Custom> = Omit<
  Panel<Partial<Options>, Partial<Custom>>,
  'type' | 'targets' | 'options' | 'fieldConfig'
> & {
  type: Type;
  targets: PrometheusQuery[];
  options?: Partial<Options>;
  fieldConfig?: Omit<FieldConfigSource<Partial<Custom>>, 'defaults'> & {
    defaults: FieldConfigSource<Partial<Custom>>['defaults'];
  };
};

export type KnownPanel =
  | PanelOf<'stat', Stat.Options, Record<string, never>>
  | PanelOf<'timeseries', TimeSeries.Options, TimeSeries.FieldConfig>
  | PanelOf<'state-timeline', StateTimeline.Options, StateTimeline.FieldConfig>
  | PanelOf<'table', Table.Options, Table.FieldConfig>
  | RowPanel;

export type KelvarinDashboard = Json<Omit<Dashboard, 'panels'> & { panels: KnownPanel[] }>;

-- Change capture for the stand-in's realtime: every insert and update of a table
-- in the supabase_realtime publication leaves its row image in cloud_dev.changes
-- and a NOTIFY with the change id. Notifications arrive after commit and in
-- commit order, which is the order the server delivers events in.
-- Deletes are not published: rows are never deleted through the API, and a
-- deleted row could not be checked against the subscriber's row security.

create schema if not exists cloud_dev;
revoke all on schema cloud_dev from public;

create table if not exists cloud_dev.changes (
    id               bigserial primary key,
    schema_name      text not null,
    table_name       text not null,
    op               text not null,   -- INSERT or UPDATE
    record           json not null,   -- the row as committed
    new_key          json not null,   -- its primary key columns
    old_key          json,            -- the key before an update
    commit_timestamp text not null
);

-- Trigger arguments: the table's primary key column names.
create or replace function cloud_dev.capture() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
declare
    change_id bigint;
    old_key   json;
begin
    if tg_op = 'UPDATE' then
        select json_object_agg(k, to_json(old) -> k) into old_key from unnest(tg_argv) as k;
    end if;
    insert into cloud_dev.changes (schema_name, table_name, op, record, new_key, old_key, commit_timestamp)
    values (tg_table_schema, tg_table_name, tg_op, to_json(new),
            (select json_object_agg(k, to_json(new) -> k) from unnest(tg_argv) as k),
            old_key,
            to_char(now() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'))
    returning id into change_id;
    perform pg_notify('cloud_dev_changes', change_id::text);
    return null;
end
$$;

revoke all on function cloud_dev.capture() from public, anon, authenticated, service_role;

do $$
declare
    t record;
begin
    for t in
        select pt.schemaname, pt.tablename,
               (select string_agg(quote_literal(a.attname), ', ' order by k.ord)
                  from pg_index i
                  cross join unnest(i.indkey) with ordinality as k(attnum, ord)
                  join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum
                 where i.indrelid = format('%I.%I', pt.schemaname, pt.tablename)::regclass
                   and i.indisprimary) as key_args
          from pg_publication_tables pt
         where pt.pubname = 'supabase_realtime'
    loop
        if t.key_args is null then
            raise exception 'table %.% has no primary key; realtime needs one', t.schemaname, t.tablename;
        end if;
        execute format('create or replace trigger cloud_dev_capture
                            after insert or update on %I.%I
                            for each row execute function cloud_dev.capture(%s)',
                       t.schemaname, t.tablename, t.key_args);
    end loop;
end
$$;
